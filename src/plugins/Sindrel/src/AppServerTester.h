#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QElapsedTimer;
class QNetworkAccessManager;
class QNetworkReply;

// Times one request to each candidate host and, once every request has settled,
// answers the fastest host through allFinished.
class AppServerTester : public QObject
{
    Q_OBJECT
public:
    // Sends every request; all answers are handled from the event loop. An empty
    // list answers "" from the event loop at once.
    explicit AppServerTester(const QStringList& hosts, QObject* parent = nullptr);

    // The fastest host of the times so far: "host" or "host:port"; "" for none.
    // On equal times the URL that sorts first wins.
    QString fastestHost() const;

signals:
    void allFinished(QString bestServer);

public slots:
    void addElapse(QUrl url, qlonglong elapsed);

private:
    void handleReply(QNetworkReply* reply, qint64 elapsed);

    QNetworkAccessManager* manager;
    // Each timer belongs to the finished-handler of its reply.
    QMap<QNetworkReply*, QElapsedTimer*> pendingReplies;
    QMap<QUrl, qint64> elapses;
};
