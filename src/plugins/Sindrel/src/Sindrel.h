#pragma once

#include "SpeedTestInterface.h"

#include <QSharedPointer>

class AppServerTester;
class PingHost;

// The server speed tester plug-in: which candidate host answers fastest, and
// whether one host answers at all. Only the latest call of each kind answers.
class Sindrel : public SpeedTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SpeedTestInterface_iid)
    Q_INTERFACES(SpeedTestInterface)
public:
    Sindrel();
    ~Sindrel() override;

    void checkServer(const QString& host) override;
    void chooseServer(const QStringList& hosts) override;

private slots:
    void allFinished(QString bestServer);
    void connectFinished(bool usable);

private:
    // Drops the replaced object's link to this one at once and releases it once
    // control is back in the event loop: it may be delivering its own answer.
    template <class T> void replace(QSharedPointer<T>& held, T* next);

    QSharedPointer<AppServerTester> tester;
    QSharedPointer<PingHost> pingHost;
};
