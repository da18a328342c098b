#pragma once

#include "contract_global.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QtPlugin>

// Implemented by the proxy and engine connection tester plug-in.
class QUILLET_CONTRACT_EXPORT ProxyTestInterface : public QObject
{
    Q_OBJECT
public:
    ProxyTestInterface();
    ~ProxyTestInterface() override;

    // Proxies separated by ";".
    virtual void setProxyList(const QString& proxies) = 0;
    // A JSON array of {"url", "appId", "appKey", "appSecret", "desc", "type",
    // "lang": [{"desc", "param"}]}, one element per speech engine.
    virtual void setEngineConfig(const QString& engineConfig) = 0;
    virtual void showTester() = 0;
    virtual void testProxySpeed() = 0;

signals:
    void switchProxy(QString url);
    // Connection times in milliseconds, keyed by the route tried.
    void speedTestFinished(QMap<QString, qint64>& elaps);
};

#define ProxyTestInterface_iid "com.pravik.quillet.plugins.proxytest"
Q_DECLARE_INTERFACE(ProxyTestInterface, ProxyTestInterface_iid)
