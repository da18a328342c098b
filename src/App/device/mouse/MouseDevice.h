#pragma once

#include "device/IDeviceLogic.h"
#include "device/mouse/MouseHardwareSetting.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>

struct KeyAction;
class LongPressTimer;
class MouseSetting;

// The logic of voice mice. Keys: device key codes (with click counts, a long
// press for the mice whose keys report press and release, and per-model
// remapping), keyboard shortcuts and chords from the system-key listener, and
// synthetic events (wheel gesture, typing and search handlers) become function
// requests. Hardware: status reports give battery, serial number, optical
// sensor, DPI step and switches; DPI and switch commands go to the device.
//
// Threads: key events arrive from the device's listener thread, the main
// thread (keyboard hook, wheel gesture) and the long-press timer's thread; one
// lock of the logic takes them one at a time. The hardware state is written by
// the listener thread and read by the web bridge in the main thread under a
// lock of its own. Settings writes go to the main thread.
class MouseDevice : public IDeviceLogic
{
    Q_OBJECT

public:
    explicit MouseDevice(DeviceContext* context);
    ~MouseDevice() override;

    bool queryInfo(int skip, AudioRecordVO* record) override;
    // A new MouseSetting with the product's and the system's defaults.
    BaseSetting* createSetting() override;
    // Device keys, shortcuts and synthetic events; always false.
    bool resolveKey(const DeviceKeyEvent& event) override;
    // Ctrl+Alt+Shift letter chords (and B alone) of the keyboard.
    bool resolveChordKey(const DeviceKeyEvent& event) override;
    // F7 and F10 of the serial-only receiver.
    bool resolveFunctionKey(const DeviceKeyEvent& event) override;
    // Ctrl+1 and Ctrl+2 of model 502, then the typing indicator command.
    bool handleCombineKey(const DeviceKeyEvent& event) override;
    void updateStatus(const unsigned char* report, int length) override;

    // Sends the DPI command at once after a status report; before one, asks
    // the device to report and sends it 1000 ms later if a report came.
    virtual void setDpi(int dpi);
    virtual int dpi() const;
    virtual QStringList dpiList() const;

    MouseHardwareSetting hardwareSetting() const;
    // The DPI when above 0 and each switch that is set, as commands.
    void setHardwareSetting(const MouseHardwareSetting& setting);

    // The sensor index and DPI step of a status report.
    void calculateDpis(int sensorIndex, int code);
    // 0A 03 22 <code> of the sensor's step with this DPI; empty, with an error
    // report, when the sensor's table has none.
    QByteArray dpiCommand(int dpi) const;

    // Partner portals (MouseDevice_partner.cpp). The AI tab's address for a
    // product with a customer code, signed for that partner.
    QString buildPartnerUrl(const QString& url, const QString& customerCode);
    // The hidden windows of the "searchClick" and "translateClick" pages.
    void preloadSearchPage() override;
    // Mode 0 "<search url>/picture?image=..", 1 "<search url>?image=..", else
    // an empty address, shown in the main window's AI view.
    void openPictureSearch(int mode, const QString& image);

    // The AI-search functions of the product's "searchClick" key action.
    void keyActionStart();
    void keyActionStop();
    void aiSearchClick();
    void openKeyActionPage(KeyAction* action, bool longPress);
    // Alt+Shift+Z+X to the foreground program.
    void sendAiHotkey();
    // The companion datagram of this type with an empty text.
    void notifyCompanion(int type);
    // Arms the long-press countdown of a press of key 39.
    void startPressTimer();

    // A typing or search function started by a shortcut runs.
    bool isTypingOn() const;

    // The long press of models 18 and 19.
    static constexpr int LongPressMs = 500;
    // A double press of 113 or 114 closer than this switches the M key's function.
    static constexpr int SwitchIntervalMs = 500;
    // How long a DPI request waits for the status report it asked for.
    static constexpr int DpiWaitMs = 1000;

protected:
    // The page address of a key action as the partner portal wants it:
    // signed with the key of the device model's group. Any thread.
    virtual QString partnerQuery(const QString& url, bool longPress);
    const MouseSetting* mouseSetting() const;
    int model() const;
    // The product's "searchClick" key action; null when it has none.
    KeyAction* searchAction() const;
    // Hands a command to the device's listener; an empty one goes nowhere.
    void writeCommand(const QByteArray& command);

private:
    // The pod mouse keeps the DPI state below with a table of its own.
    friend class PodMouseDevice;

    void resolveShortcut(const DeviceKeyEvent& event);
    // False when the event is used up by the model's remapping.
    bool remapForModel(int* code);
    void resolveCode(int code, const DeviceKeyEvent& event);
    void switchMKeyFunction(int code);
    // Status 0 toggles, 1 starts, anything else stops.
    void toggleTyping(int status, QuilletActionType type, const QString& startText, const QString& stopText);
    void startChat();
    void onPressTimeout(quint64 armed);
    bool usesNewProtocol() const;

    // Key handling, one event at a time (recursive: a request's receiver in
    // the same thread may hand a synthetic event back).
    mutable std::recursive_mutex m_keyMutex;
    bool m_typingOn = false;
    bool m_pressed = false;
    bool m_longPress = false;
    quint64 m_pressArmed = 0;

    mutable std::mutex m_hardwareMutex;
    unsigned char m_opticalIC = 0xFF;
    int m_dpi = 0;
    int m_dpiIndex = 0;
    bool m_statusReceived = false;
    QStringList m_dpiList;
    bool m_dpiListBuilt = false;
    unsigned char m_openUrlSwitch = 0;
    unsigned char m_lightSwitch = 0;

    // Last member: goes first, before anything its callback uses.
    std::unique_ptr<LongPressTimer> m_pressTimer;
};
