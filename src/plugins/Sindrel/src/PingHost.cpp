/*
 * Sends one probe on construction and emits its outcome when it finishes; the reply's deletion is
 * deferred because its own signal is still running.
 */
#include "PingHost.h"

#include "ProbeRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

PingHost::PingHost(const QString& host, QObject* parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    QNetworkReply* reply = manager->get(ProbeRequest::forHost(host));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        emit connectFinished(ProbeRequest::succeeded(reply));
        reply->deleteLater();
    });
}
