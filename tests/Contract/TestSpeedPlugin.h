#pragma once

#include "SpeedTestInterface.h"

#include <QObject>

// A speed-test plug-in that answers at once: any host is usable, the best
// server is the first candidate.
class TestSpeedPlugin : public SpeedTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SpeedTestInterface_iid)
    Q_INTERFACES(SpeedTestInterface)
public:
    void checkServer(const QString& host) override;
    void chooseServer(const QStringList& hosts) override;
};
