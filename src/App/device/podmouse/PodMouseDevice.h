#pragma once

#include "device/mouse/MouseDevice.h"

#include <atomic>

class PodMouseSetting;

// The logic of the pod mouse: a mouse with a fixed DPI table, a GPT dialog
// key, recording keys, a function key that cycles through the functions of
// its settings, and menus of the web pages hidden for the smaller models. The
// keyboard paths are the mouse's.
class PodMouseDevice : public MouseDevice
{
    Q_OBJECT

public:
    explicit PodMouseDevice(DeviceContext* context);

    // The search page's hidden window, 60% of the available screen.
    void preloadSearchPage() override;
    // A new PodMouseSetting that types through a floating window.
    BaseSetting* createSetting() override;
    // Takes the logic's requests away from the device's function dispatcher.
    void detach() override;
    // Always false.
    bool resolveKey(const DeviceKeyEvent& event) override;
    // DPI step and, on the first report, the model category.
    void updateStatus(const unsigned char* report, int length) override;
    // 0A 03 22 <code> of the table's step with this DPI, at once; nothing for
    // a DPI the table does not have.
    void setDpi(int dpi) override;

    // The main window's AI dialog with the action's window and address.
    void showGptDialog(KeyAction* action);
    // The function key: off for the current function, on for the next.
    void cycleFunction();

    int currentFunction() const;

private:
    const PodMouseSetting* podSetting() const;
    bool menusHidden() const;
    bool recordingOn() const;

    // The mouse's DPI fields and these go under the mouse's hardware lock.
    unsigned char lastDpiCode = 0;
    bool firstStatus = true;
    // Learnt from the first status report; the stored setting until then.
    int m_menusHidden = -1;

    std::atomic<int> currentFunctionValue{-1};
};
