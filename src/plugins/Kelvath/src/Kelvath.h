#pragma once

#include "ProxyTestInterface.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>

class ProxySpeedTester;

// The proxy and engine connection tester plug-in: times a speech-engine
// connection directly and through each proxy the program lists, and opens the
// developer dialog. Everything it tests comes from the program through the
// interface; it keeps no files and no settings.
class Kelvath : public ProxyTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProxyTestInterface_iid)
    Q_INTERFACES(ProxyTestInterface)

public:
    Kelvath();
    ~Kelvath() override;

    void setProxyList(const QString& proxies) override;
    void setEngineConfig(const QString& engineConfig) override;
    void showTester() override;
    // Replaces a running test, which then never reports.
    void testProxySpeed() override;

private slots:
    void onSwitchProxy(QString proxy);
    void testFinished(QMap<QString, qint64>& elaps);

private:
    QSharedPointer<ProxySpeedTester> tester;
};
