#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Asks one host once whether it answers; reports through connectFinished.
class PingHost : public QObject
{
    Q_OBJECT
public:
    // Sends the request; the answer is handled from the event loop.
    explicit PingHost(const QString& host, QObject* parent = nullptr);

signals:
    void connectFinished(bool usable);

private:
    QNetworkAccessManager* manager;
};
