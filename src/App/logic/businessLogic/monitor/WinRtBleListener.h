#pragma once

#include "WinRtBleDevice.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <atomic>
#include <functional>

// Whether byte 1 of the last key or status notification handed to a device
// logic was non-zero; the pod mouse's function key reads it.
extern std::atomic<bool> bleReportFlag;

// The listener of one connected BLE device. It runs no thread: the BLE
// plug-in's data reach its slot in the main thread. Voice data go to the voice
// pipeline, key and status data identify the device and then drive its logic;
// commands go out through the plug-in.
class WinRtBleListener : public IDeviceListener
{
    Q_OBJECT

public:
    static constexpr int VoiceFrameSize = 32;
    static constexpr int VoicePieceSize = 20;

    // Asks the device to report itself once the event loop runs again, when
    // the monitor has wired its data here.
    explicit WinRtBleListener(DeviceContext* context);

    void startListening() override {}
    void stopListening() override {}
    void write(const QByteArray& data) override;
    void refresh() override;
    void paste() override;
    void enter() override;
    void scale(int value) override;
    void edge(int value) override;
    void smooth(int value) override;
    void fingerLeftSwing(int value) override;
    void fingerRightSwing(int value) override;
    void osReport() override;

    // The firmware-upgrade service's check (model, firmware version, manual),
    // asked once when a device is identified; empty until start-up connects it.
    using FirmwareCheck = std::function<void(int model, int firmwareVersion, bool manual)>;
    static void setFirmwareCheck(FirmwareCheck check);

public slots:
    // One notification of some connected device: only this listener's own
    // device's data are handled.
    void onReceiveBleData(WinRtBleDevice device, QByteArray data);

private:
    void handleNotification(const QByteArray& data);
    void handToLogic(const QByteArray& data);
    void sendWithValue(const char* prefix, int value, const char* logName);
};
