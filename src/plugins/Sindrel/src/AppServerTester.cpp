/*
 * Races one HTTP probe per host. The constructor sends every request and starts a timer for each;
 * handleReply records the time of a successful one and, when the last pending reply is gone, emits
 * the host with the smallest time. Failures leave no time behind, so when all fail the answer is
 * empty.
 */
#include "AppServerTester.h"

#include "ProbeRequest.h"
#include "QsLog.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <limits>
#include <memory>

AppServerTester::AppServerTester(const QStringList& hosts, QObject* parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    if (hosts.isEmpty()) {
        // No reply would ever settle; the caller still waits for one answer.
        QMetaObject::invokeMethod(
            this, [this] { emit allFinished(QString()); }, Qt::QueuedConnection);
        return;
    }
    for (const QString& host : hosts) {
        const QNetworkRequest request = ProbeRequest::forHost(host);
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        QNetworkReply* reply = manager->get(request);
        // Replies finish from the event loop, so the map is full before the first removal and
        // cannot run empty early.
        pendingReplies.insert(reply, timer.get());
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, timer] { handleReply(reply, timer->elapsed()); });
    }
}

void AppServerTester::handleReply(QNetworkReply* reply, qint64 elapsed)
{
    if (ProbeRequest::succeeded(reply))
        addElapse(reply->url(), elapsed);
    qDebug() << "Response from" << reply->url().toString() << "in" << elapsed << "milliseconds";
    reply->deleteLater();
    pendingReplies.remove(reply);
    // Last: the receiver may replace this tester while it is told.
    if (pendingReplies.isEmpty())
        emit allFinished(fastestHost());
}

void AppServerTester::addElapse(QUrl url, qlonglong elapsed)
{
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("url:") + url.toString() + QStringLiteral(", elapsed:") +
                                   QString::number(elapsed));
    // A URL probed twice keeps the time that settles last.
    elapses.insert(url, elapsed);
}

QString AppServerTester::fastestHost() const
{
    QUrl best;
    qint64 bestTime = std::numeric_limits<qint64>::max();
    // With times 80, 45 and 45 in key order, the strict comparison keeps the first 45.
    for (auto it = elapses.cbegin(); it != elapses.cend(); ++it) {
        if (it.value() < bestTime) {
            best = it.key();
            bestTime = it.value();
        }
    }
    if (!best.isValid())
        return QString();
    const QString host = best.host(QUrl::FullyDecoded);
    const int port = best.port();
    // port() is -1 when the URL names none.
    return port == -1 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}
