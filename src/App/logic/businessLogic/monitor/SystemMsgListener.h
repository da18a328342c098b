#pragma once

#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QtGlobal>

#include <atomic>

// The second listener of receivers that type their keys as keyboard input
// (F1 to F12, Ctrl, Ctrl+1 and Ctrl+2, Ctrl+Alt+Shift letter chords, B): a
// handler on the keyboard hook, named after the device key, turns those
// messages into key events of the device's logic. It never starts its thread
// and lives in the main thread, where the hook calls its handlers.
class SystemMsgListener : public IDeviceListener
{
    Q_OBJECT

public:
    explicit SystemMsgListener(DeviceContext* context);
    ~SystemMsgListener() override;

    void startListening() override;
    void stopListening() override;

    // One hook call: (message, virtual-key code, modifier bits). Never
    // withholds the key.
    bool handleKey(int message, int vk, int modifiers);

    // Tests: the clock in milliseconds since the epoch (null: the system clock).
    static void setClockForTesting(qint64 (*clock)());

private:
    bool isSerialOnlyReceiver() const;

    // The device key, kept: the context may be gone before the listener.
    const QString m_handlerName;
    // Between startListening and stopListening: only then is the name ours
    // to remove (a device that came back may have registered it anew).
    std::atomic<bool> m_listening{false};

    int lastVk = 0;
    int lastMessage = 0;
    int lastClickVk = 0;
    qint64 lastTime = 0;
    int lastModifiers = 0;
    // 1 pressed, 2 released after a press, 0 click handled, 3 initial.
    int lastStatus = 3;
    int clickCount = 0;
};
