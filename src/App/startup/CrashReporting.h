#pragma once

#include <QJsonObject>
#include <QString>

// Start-up's crash reporter: our crash client with the program's release
// name, the database ".sentry-native" under the working folder, the DSN of
// the settings ("/Setting/CrashReportDsn"; empty keeps the events on disk),
// crashes caught, and a tagger that names the device in use on every crash.
namespace CrashReporting {

// "Quillet-H5-Mornwick-Destop-" + the installation's version.
QString releaseName();
// {"uuid": "<serial>(<model>)"} of the current device, or "no device".
QJsonObject deviceUser();

bool init();
// Closes the client if it was initialised.
void close();

// Closes the reporter on every way out of the scope that opened it.
class Scope
{
public:
    Scope() = default;
    ~Scope() { close(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace CrashReporting
