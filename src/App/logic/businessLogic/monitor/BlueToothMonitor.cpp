#include "logic/businessLogic/monitor/BlueToothMonitor.h"

#include "config/Configurations.h"
#include "util/OsVersion.h"

#include "QsLog.h"

BlueToothMonitor* BlueToothMonitor::instance()
{
    static BlueToothMonitor monitor;
    return &monitor;
}

void BlueToothMonitor::start(bool announceEnd)
{
    Q_UNUSED(announceEnd);
    if (Configurations::instance().disableBluetooth) {
        QLOG_DEBUG() << "System disable BlueTooth";
        return;
    }
    if (!OsVersion::isModern()) {
        QLOG_DEBUG() << "System doesn't support : BlueTooth < WINDOWS7";
        return;
    }
    emit startScan();
    QLOG_TRACE() << "BlueTooth Manager: Start";
}
