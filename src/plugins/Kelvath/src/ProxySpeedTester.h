#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class IEngine;
class QElapsedTimer;

// Times one speech-engine connection for each entry of the proxy list, one
// after the other, 500 ms apart: directly for an empty entry, through the
// proxy otherwise; each connection is closed once it is up, no audio is sent.
// The list and the first engine setting are read at every step. Reports once,
// with milliseconds per proxy text and -1 for an attempt that failed, found no
// engine for its type or had not settled after 10 s. An empty list reports an
// empty map.
class ProxySpeedTester : public QObject
{
    Q_OBJECT

public:
    // The first step starts as soon as control is back in the event loop.
    explicit ProxySpeedTester(QObject* parent = nullptr);
    ~ProxySpeedTester() override;

    static constexpr int AttemptLimitMs = 10000;
    static constexpr int PauseMs = 500;

    // What a step logs, which the dialog shows too.
    static QString startText(const QString& proxy);
    static QString connectedText(const QString& proxy, qint64 ms);
    static QString failedText(const QString& proxy);
    static QString disconnectedText();
    static QString finishedText();

signals:
    // Delivered in this thread; receivers copy the map during the call.
    void testFinished(QMap<QString, qint64>& elaps);
    // The step of the list entry has begun.
    void stepStarted(int index, const QString& proxy);
    void stepConnected(const QString& proxy, qint64 ms);
    void stepFailed(const QString& proxy);
    void stepDisconnected();

private slots:
    void onAsrServerConnected();
    void onAsrServerDisconnected();
    void onAsrServerConnectError(QString from, QString msg);

private:
    void testNext();
    void recordFailure(const QString& proxy);
    // The step is over: the next one after the pause, or the report.
    void advance();
    void giveUp();
    // The one report.
    void finish();

    std::unique_ptr<IEngine> engine;
    std::unique_ptr<QElapsedTimer> timer;
    int index = 0;
    QMap<QString, qint64> elaps;
    QTimer attemptLimit;
    // The current step has not advanced yet.
    bool stepRunning = false;
    bool stepConnectedOnce = false;
    bool stepFailedOnce = false;
    bool finished = false;
};
