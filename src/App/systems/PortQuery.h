#pragma once

#include <QString>

// Which local TCP ports have a listener, as the platform's own tool tells it
// (ss on Linux).
namespace PortQuery {

// The tool's report on listeners of the port, waiting at most timeoutMs for
// it; what arrived by then when it takes longer, empty when it cannot run.
QString listeners(int port, int timeoutMs);

// Whether the report shows a listener whose local port is exactly `port`
// (not one whose number merely contains its digits).
bool listensOn(const QString& report, int port);

} // namespace PortQuery
