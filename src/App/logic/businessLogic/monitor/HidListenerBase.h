#pragma once

#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <condition_variable>
#include <functional>
#include <mutex>

// What the two HID listener threads share: the start-up checks, reads that
// give way to a stop request, pauses a stop cuts short, the write of a command
// report and the report of a lost device. A stop never waits on a blocked
// read: reads run in slices and test for interruption between them.
class HidListenerBase : public IDeviceListener
{
    Q_OBJECT

public:
    // The longest a read waits before the thread looks for a stop request.
    static constexpr int ReadSliceMs = 100;

    // Starts the thread with the priority of the starting thread.
    void startListening() override;
    // Asks the thread to end, wakes it, waits for it and closes the device's
    // handle. Returns promptly even while a read waits for a report.
    void stopListening() override;

protected:
    HidListenerBase(DeviceContext* context, const char* logName);

    // The checks before any read: a context with a hardware record and an open
    // handle, and no other context serving the device. False ends the thread.
    bool canStart();
    // One input report into data: its byte count, -1 when the device failed,
    // 0 when a stop was requested first or giveUp() was true before a slice.
    int readReport(unsigned char* data, int length, const std::function<bool()>& giveUp = {});
    // Sleeps ms, or less when a stop is requested; false then.
    bool pause(int ms);
    // hid_write of the bytes, with firstLine logged before it; -1 without an
    // open device or on failure.
    int writeReport(const QByteArray& data, const QString& firstLine);
    // The device failed: its key leaves the listener registry and the check
    // lists, and deleteDevice is emitted.
    void deviceLost(int result);
    // The logic was made on this thread and outlives it: it moves to the main
    // thread before the thread ends.
    void handLogicBack();
    // Wakes the thread from a wait of the subclass's own.
    virtual void wakeForStop() {}

private:
    const char* m_logName;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
};
