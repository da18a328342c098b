/*
 * Stubs out the proxy-test interface with empty bodies, which leaves the destructor's trace line
 * as the one effect a loader can observe.
 */
#include "ProxyTestInterface.h"
#include "TracedPlugin.h"

// A proxy-test plug-in that does nothing.
class TestProxyPlugin : public ProxyTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProxyTestInterface_iid)
    Q_INTERFACES(ProxyTestInterface)
public:
    ~TestProxyPlugin() override { PluginTrace::print("delete", "TestProxyPlugin"); }
    void setProxyList(const QString&) override {}
    void setEngineConfig(const QString&) override {}
    void showTester() override {}
    void testProxySpeed() override {}
};

#include "tstplugin_proxy.moc"
