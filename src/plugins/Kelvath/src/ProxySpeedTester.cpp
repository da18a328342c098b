#include "ProxySpeedTester.h"

#include "EngineHelper.h"
#include "IEngine.h"
#include "QsLog.h"
#include "TestConfig.h"

#include <QElapsedTimer>

ProxySpeedTester::ProxySpeedTester(QObject* parent) : QObject(parent)
{
    attemptLimit.setSingleShot(true);
    attemptLimit.setTimerType(Qt::PreciseTimer);
    attemptLimit.setInterval(AttemptLimitMs);
    connect(&attemptLimit, &QTimer::timeout, this, &ProxySpeedTester::giveUp);
    // From the event loop, so whoever made the tester is connected first.
    QMetaObject::invokeMethod(this, &ProxySpeedTester::testNext, Qt::QueuedConnection);
}

ProxySpeedTester::~ProxySpeedTester() = default;

QString ProxySpeedTester::startText(const QString& proxy)
{
    return proxy.isEmpty()
               ? QStringLiteral("开始直连讯飞AIUI速度测试 ...\n")
               : QStringLiteral("开始通过代理服务器:") + proxy + QStringLiteral("连接讯飞AIUI速度测试 ...\n");
}

QString ProxySpeedTester::connectedText(const QString& proxy, qint64 ms)
{
    const QString time = QString::number(ms) + QStringLiteral(" ms");
    return proxy.isEmpty() ? QStringLiteral("直连 AIUI 服务器成功，用时：") + time
                           : QStringLiteral("通过代理服务器:") + proxy +
                                 QStringLiteral(" 连接 AIUI 服务器成功，用时：") + time;
}

QString ProxySpeedTester::failedText(const QString& proxy)
{
    return proxy.isEmpty()
               ? QStringLiteral("直连 AIUI 服务器失败")
               : QStringLiteral("通过代理服务器:") + proxy + QStringLiteral(" 连接 AIUI 服务器失败");
}

QString ProxySpeedTester::disconnectedText()
{
    return QStringLiteral("断开与 AIUI 服务器连接！\n");
}

QString ProxySpeedTester::finishedText()
{
    return QStringLiteral("测试结束");
}

void ProxySpeedTester::testNext()
{
    engine.reset();
    const QStringList proxies = TestConfig::instance()->proxies();
    if (index >= proxies.size()) {
        // An empty list, or one that the program shortened during the pause: the
        // caller still waits for one report.
        finish();
        return;
    }
    timer = std::make_unique<QElapsedTimer>();
    const QString proxy = proxies.at(index);
    const TestEngineSetting setting = TestConfig::instance()->firstEngine();
    engine.reset(EngineHelper::createEngine(IEngine::ASREngineType(setting.type), setting.url, setting.appId,
                                            setting.appKey, setting.appSecret));
    stepRunning = true;
    stepConnectedOnce = false;
    stepFailedOnce = false;
    QLOG_DEBUG() << qUtf8Printable(startText(proxy));
    emit stepStarted(index, proxy);
    if (!engine) {
        recordFailure(proxy);
        advance();
        return;
    }
    if (!proxy.isEmpty())
        engine->setProxy(proxy);
    connect(engine.get(), &IEngine::connected, this, &ProxySpeedTester::onAsrServerConnected);
    connect(engine.get(), &IEngine::error, this, &ProxySpeedTester::onAsrServerConnectError);
    connect(engine.get(), &IEngine::disconnected, this, &ProxySpeedTester::onAsrServerDisconnected);
    attemptLimit.start();
    timer->start();
    engine->start();
}

void ProxySpeedTester::onAsrServerConnected()
{
    const QString proxy = engine->proxy();
    const qint64 ms = timer->elapsed();
    QLOG_DEBUG() << qUtf8Printable(connectedText(proxy, ms));
    elaps.insert(proxy, ms);
    stepConnectedOnce = true;
    emit stepConnected(proxy, ms);
    engine->close();
}

void ProxySpeedTester::onAsrServerConnectError(QString from, QString msg)
{
    // Once the attempt has ended its outcome stands. Otherwise the step moves on
    // with the disconnect of the failed attempt.
    if (stepRunning)
        recordFailure(engine->proxy());
}

void ProxySpeedTester::onAsrServerDisconnected()
{
    // The socket may report a failed attempt's end before its error: an attempt
    // that ends without having connected has failed, also when it is the last
    // one and the report goes out now.
    if (!stepConnectedOnce)
        recordFailure(engine->proxy());
    QLOG_DEBUG() << qUtf8Printable(disconnectedText());
    emit stepDisconnected();
    advance();
}

void ProxySpeedTester::recordFailure(const QString& proxy)
{
    // One failure a step: the error and the disconnect of one attempt both say it.
    if (stepFailedOnce)
        return;
    stepFailedOnce = true;
    QLOG_DEBUG() << qUtf8Printable(failedText(proxy));
    elaps.insert(proxy, -1);
    emit stepFailed(proxy);
}

void ProxySpeedTester::giveUp()
{
    // No disconnect came in time (or none will: an address that cannot be
    // parsed only reports an error): the attempt counts as failed.
    QLOG_DEBUG() << "proxy speed test: no answer after" << AttemptLimitMs << "ms";
    engine->disconnect(this);
    recordFailure(engine->proxy());
    engine->close();
    advance();
}

void ProxySpeedTester::advance()
{
    if (!stepRunning)
        return;
    stepRunning = false;
    attemptLimit.stop();
    ++index;
    if (index < TestConfig::instance()->proxies().size()) {
        QTimer::singleShot(PauseMs, this, &ProxySpeedTester::testNext);
        return;
    }
    finish();
}

void ProxySpeedTester::finish()
{
    if (finished)
        return;
    finished = true;
    QLOG_DEBUG() << qUtf8Printable(finishedText());
    emit testFinished(elaps);
}
