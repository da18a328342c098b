#include "ProxyTestInterface.h"

#include <QStringList>
#include <QVariantMap>

// A connection tester that keeps what the program hands it, in order, in its
// property "calls", and reports the map in its property "report" when asked
// for a test.
class RecordingProxyPlugin : public ProxyTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProxyTestInterface_iid)
    Q_INTERFACES(ProxyTestInterface)

public:
    void setProxyList(const QString& proxies) override { record("setProxyList:" + proxies); }
    void setEngineConfig(const QString& engineConfig) override { record("setEngineConfig:" + engineConfig); }
    void showTester() override { record("showTester"); }
    void testProxySpeed() override
    {
        record("testProxySpeed");
        QMap<QString, qint64> elaps;
        const QVariantMap report = property("report").toMap();
        for (auto it = report.cbegin(); it != report.cend(); ++it)
            elaps.insert(it.key(), it.value().toLongLong());
        emit speedTestFinished(elaps);
    }

private:
    void record(const QString& call) { setProperty("calls", property("calls").toStringList() << call); }
};

#include "recording_proxy_plugin.moc"
