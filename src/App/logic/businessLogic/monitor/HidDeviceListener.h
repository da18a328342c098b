#pragma once

#include "logic/businessLogic/monitor/HidListenerBase.h"

// The reader of one USB HID device, in a thread of its own: identifies the
// device from its reports, hands every input report to the device logic and
// every voice report to the voice pipeline, and reports the device's loss.
// Its commands are written from the caller's thread.
class HidDeviceListener : public HidListenerBase
{
    Q_OBJECT

public:
    // A report as read: a report id may precede the 32 data bytes.
    static constexpr int ReportSize = 33;

    explicit HidDeviceListener(DeviceContext* context);

    void write(const QByteArray& data) override;
    void refresh() override;
    void paste() override;
    void enter() override;

    // The receiver that only reports its serial number (ids 0x1EA7/0x0066).
    bool isSerialOnly() const;

    // What the read loop does after a report.
    enum class ReportOutcome {
        // A voice frame went on: read the next report at once.
        Voice,
        // The logic took it: read again after a short pause.
        Taken,
        // Not identified yet: ask again after a longer pause.
        Unmatched,
        // The device failed, gave its serial or needs a new listener: end the loop.
        End,
    };
    // One report of the read loop as read (ReportSize bytes, result the read's
    // count or -1): identification, voice frames, the logic. Runs on the
    // listener thread; public for the fuzz target, which feeds it reports.
    ReportOutcome takeReport(const unsigned char* buffer, int result);

protected:
    void run() override;

private:
    // Keyboard messages of the device reach its logic through the system-key
    // listener, stored as the context's systemListener (unless the
    // identification made it already).
    void startSystemListener();

    int unmatchedCount = 0;
};
