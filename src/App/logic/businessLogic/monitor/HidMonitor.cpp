#include "logic/businessLogic/monitor/HidMonitor.h"

#include "QsLog.h"

HidMonitor* HidMonitor::instance()
{
    static HidMonitor monitor;
    return &monitor;
}

HidMonitor::HidMonitor()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HidMonitor::scan, Qt::DirectConnection);
}

void HidMonitor::scan()
{
    QLOG_INFO() << "HidMonitor Finish Scan";
}

void HidMonitor::scheduleScan(int ms)
{
    m_timer.stop();
    m_timer.setInterval(ms);
    m_timer.start();
}
