#pragma once

#include "contract_global.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

// Implemented by the server speed tester plug-in.
class QUILLET_CONTRACT_EXPORT SpeedTestInterface : public QObject
{
    Q_OBJECT
public:
    SpeedTestInterface();
    ~SpeedTestInterface() override;

    // Answered by serverUsable.
    virtual void checkServer(const QString& host) = 0;
    // Answered by bestServer: the chosen host (maybe with a port), or empty.
    virtual void chooseServer(const QStringList& hosts) = 0;

signals:
    void serverUsable(bool usable);
    void bestServer(QString url);
};

#define SpeedTestInterface_iid "com.pravik.quillet.plugins.speedtest"
Q_DECLARE_INTERFACE(SpeedTestInterface, SpeedTestInterface_iid)
