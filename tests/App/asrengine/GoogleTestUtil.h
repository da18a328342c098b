#pragma once

// Shared by the tests of the Google engine and of the speech node: one
// certificate for "localhost" that gRPC trusts for the whole test program
// (gRPC reads its roots file once), a test-only service account, the loopback
// speech server, and receivers that record across threads.

#include "AsrTestUtil.h"
#include "LoopbackSpeechServer.h"
#include "TestCertificate.h"

#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <mutex>

namespace GoogleTest {

using TestSupport::LoopbackSpeechServer;
using TestSupport::SpeechAnswer;
using TestSupport::SpeechResult;

struct Process
{
    TestSupport::TestCertificate certificate{QStringLiteral("localhost")};
    TestSupport::TestServiceAccount account;
    TestSupport::TestServiceAccount stranger{QStringLiteral("stranger-key")};
};

// Once per test program, before any engine connects.
inline Process& process()
{
    static Process p;
    return p;
}

inline bool prepareGoogleTests()
{
    AsrTest::prepareEngineTests();
    Process& p = process();
    qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", p.certificate.certificatePath().toLocal8Bit());
    qunsetenv("GRPC_PROXY");
    return p.certificate.isValid() && p.account.isValid() && p.stranger.isValid();
}

// What a callback got, from whichever thread delivered it.
struct SharedLog
{
    mutable std::mutex mutex;
    QList<AsrResult> results;
    QList<QThread*> threads;
    bool destroyed = false;

    QList<AsrResult> taken() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size();
    }
    bool isDestroyed() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return destroyed;
    }
};

class SharedCallback : public IAsrCallback
{
public:
    explicit SharedCallback(SharedLog* log) : log(log) {}
    ~SharedCallback() override
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->destroyed = true;
    }
    void onResult(IAsrEngine*, AsrResult* result) override
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->results << *result;
        log->threads << QThread::currentThread();
    }

    SharedLog* log;
};

// The engine's signals, received in the test's thread.
class SignalLog : public QObject
{
public:
    explicit SignalLog(IAsrEngine* engine)
    {
        connect(engine, &IAsrEngine::error, this, [this](const QString& from, const QString& msg) {
            errors << qMakePair(from, msg);
        });
        connect(engine, &IAsrEngine::handleResult, this, [this](const AsrResult& r) { results << r; });
    }
    QList<QPair<QString, QString>> errors;
    QList<AsrResult> results;
};

// An application folder whose endpoint setting names the server, and a device
// speaking the language.
struct Fixture
{
    std::unique_ptr<AsrTest::AppFolder> app;
    std::unique_ptr<LoopbackSpeechServer> server;
    AsrTest::Device device;

    bool setUp(LoopbackSpeechServer::Script script = LoopbackSpeechServer::Script())
    {
        server = std::make_unique<LoopbackSpeechServer>(process().certificate, process().account);
        server->setScript(std::move(script));
        if (!server->listen())
            return false;
        app = std::make_unique<AsrTest::AppFolder>(
            QVariantMap{{"Engine/GoogleAsrEndpoint", server->endpoint()}});
        device.record.asr_languageAndAccent = QStringLiteral("en-US");
        return true;
    }
    // Points the endpoint setting somewhere else.
    void setEndpoint(const QString& endpoint) const
    {
        app->writeSettings({{"Engine/GoogleAsrEndpoint", endpoint}});
    }
    // A bound engine with its callback.
    std::unique_ptr<GoogleEngine> engine(SharedLog* log, const QString& credential = process().account.json())
    {
        auto e = std::make_unique<GoogleEngine>(QStringLiteral("default"), credential);
        e->setContext(&device.context);
        e->setCallback(new SharedCallback(log));
        return e;
    }
};

inline bool waitOpen(GoogleEngine& engine, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (engine.connectionState() != GoogleEngine::Open && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    return engine.connectionState() == GoogleEngine::Open;
}

// Half a second of a 440 Hz tone as the pipeline's PCM, made by sox (without
// dither, so every run gives the same bytes).
inline QByteArray tonePcm()
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-D", "-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                                      "raw", "-", "synth", "0.5", "sine", "440"});
    sox.waitForFinished(30000);
    return sox.readAllStandardOutput();
}

inline QList<QByteArray> chunks(const QByteArray& pcm, int size = 640)
{
    QList<QByteArray> out;
    for (int at = 0; at < pcm.size(); at += size)
        out << pcm.mid(at, size);
    return out;
}

inline SpeechResult interim(const QString& text)
{
    return SpeechResult{false, 0.5f, {text}};
}

inline SpeechResult final(const QString& text)
{
    return SpeechResult{true, 0.9f, {text}};
}

// The audio of a call's requests, in order.
inline QByteArray audioOf(const TestSupport::SpeechCall& call)
{
    QByteArray audio;
    for (const TestSupport::SpeechRequest& request : call.requests)
        audio += request.audio;
    return audio;
}

} // namespace GoogleTest
