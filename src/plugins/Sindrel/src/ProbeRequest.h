#pragma once

#include <QNetworkRequest>
#include <QString>

class QNetworkReply;

namespace ProbeRequest {

// A GET of the backend's client-address endpoint on the host ("host" or
// "host:port"), abandoned when no data has moved for 3000 ms. Only whether it
// succeeds and how long it takes matter; the body is never read.
QNetworkRequest forHost(const QString& host);

// Logs a failed reply; true when the reply succeeded.
bool succeeded(QNetworkReply* reply);

} // namespace ProbeRequest
