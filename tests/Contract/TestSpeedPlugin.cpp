/*
 * Both methods emit their answer before returning, so directly connected callers have it
 * immediately.
 */
#include "TestSpeedPlugin.h"

void TestSpeedPlugin::checkServer(const QString& host)
{
    emit serverUsable(!host.isEmpty());
}

void TestSpeedPlugin::chooseServer(const QStringList& hosts)
{
    emit bestServer(hosts.isEmpty() ? QString() : hosts.first());
}
