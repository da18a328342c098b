/*
 * Implements each interface call as an empty stub, so the one visible effect of loading, using and
 * unloading it is the line its destructor prints.
 */
#include "BlueToothHelperInteface.h"
#include "TracedPlugin.h"

// A BLE plug-in that does nothing.
class TestBlePlugin : public BlueToothHelperInteface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BlueToothHelperInteface_iid)
    Q_INTERFACES(BlueToothHelperInteface)
public:
    // The printed line is what shows that the root object was really deleted.
    ~TestBlePlugin() override { PluginTrace::print("delete", "TestBlePlugin"); }
    void setDeviceFilter(DeviceFilter, ServiceFilter) override {}
    void setLogHandler(LogHandler) override {}
    int start() override { return 0; }
    void write(const WinRtBleDevice&, const QByteArray&) override {}
    void stop() override {}
    void disconnectDevice(const WinRtBleDevice&) override {}
    void upgradeFirmware(QString, int) override {}
};

#include "tstplugin_ble.moc"
