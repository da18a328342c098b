// A BLE plug-in for the main window's firmware path: an upgrade of a file of
// n bytes reports n percent at once.
#include "BlueToothHelperInteface.h"

class FirmwareBlePlugin : public BlueToothHelperInteface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BlueToothHelperInteface_iid)
    Q_INTERFACES(BlueToothHelperInteface)
public:
    void setDeviceFilter(DeviceFilter, ServiceFilter) override {}
    void setLogHandler(LogHandler) override {}
    int start() override { return 0; }
    void write(const WinRtBleDevice&, const QByteArray&) override {}
    void stop() override {}
    void disconnectDevice(const WinRtBleDevice&) override {}
    void upgradeFirmware(QString, int size) override { emit upgradeProgress(size); }
};

#include "tstplugin_firmware.moc"
