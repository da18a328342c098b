#pragma once

// Shared by the tests of the connection tester's own engines: the credentials,
// a service answering from a script, a listener that records what it got, the
// services' result messages, and the check that no credential reached the log.

#include "LogCollector.h"
#include "LoopbackWebSocketServer.h"

#include "IEngine.h"
#include "WebSocketEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebSocket>

#include <memory>

namespace EngineTest {

const QString AiuiKey = QStringLiteral("aiui-key-7QzW");
const QString IatKey = QStringLiteral("iat-key-3ZpR");
const QString IatSecret = QStringLiteral("iat-secret-9XvN");

struct ListenerLog
{
    QList<AsrResult> results;
    bool destroyed = false;
};

class RecordingListener : public IEngineCallback
{
public:
    explicit RecordingListener(ListenerLog* log) : log(log) {}
    ~RecordingListener() override { log->destroyed = true; }
    void onResult(IEngine*, const AsrResult& result) override { log->results << result; }

    ListenerLog* log;
};

inline QJsonArray wsOf(const QString& words)
{
    return QJsonArray{QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", words}}}}}};
}

inline QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QString aiuiMessage(const QString& pgs, const QString& words, bool isFinish = false,
                           const QJsonValue& code = QStringLiteral("0"))
{
    const QJsonObject text{{"pgs", pgs}, {"ws", wsOf(words)}};
    return compact({{"code", code},
                    {"action", "result"},
                    {"data", QJsonObject{{"is_finish", isFinish}, {"text", text}}}});
}

inline QString iatMessage(const QString& pgs, const QString& words, bool ls = false)
{
    const QJsonObject result{{"pgs", pgs}, {"ws", wsOf(words)}, {"ls", ls}};
    return compact({{"code", 0}, {"data", QJsonObject{{"result", result}, {"status", ls ? 2 : 1}}}});
}

inline bool isEndMarker(const TestSupport::WsFrame& frame)
{
    return frame.binary && frame.data == "--end--";
}

inline int statusOf(const TestSupport::WsFrame& frame)
{
    return frame.json().value("data").toObject().value("status").toInt(-1);
}

inline QByteArray audioOf(const TestSupport::WsFrame& frame)
{
    return QByteArray::fromBase64(frame.json().value("data").toObject().value("audio").toString().toLatin1());
}

inline QByteArray chunk(char fill, int size = 640)
{
    return QByteArray(size, fill);
}

inline bool waitOpen(TestSupport::LoopbackWebSocketServer& server, WebSocketEngine& engine,
                     int timeoutMs = 5000)
{
    return server.waitFor(
        [&engine] { return engine.webSocket()->state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

// Every line logged since the last take: neither credential, nor a checksum or
// signature the server received, nor the query that carried them.
inline QString leakedSecret(const QStringList& lines, const TestSupport::LoopbackWebSocketServer* server)
{
    QStringList secrets{AiuiKey, IatKey, IatSecret, QStringLiteral("checksum="),
                        QStringLiteral("authorization=")};
    if (server) {
        for (const TestSupport::WsConnectionRecord& record : server->connections()) {
            for (const QByteArray& name : {QByteArray("checksum"), QByteArray("authorization")}) {
                const QByteArray value = record.rawQueryValue(name);
                if (!value.isEmpty()) {
                    secrets << QString::fromLatin1(value);
                    // The signature inside the authorization.
                    const QByteArray decoded = QByteArray::fromBase64(value);
                    const int at = decoded.indexOf("signature=\"");
                    if (at >= 0)
                        secrets << QString::fromLatin1(decoded.mid(at + 11).chopped(1));
                }
            }
        }
    }
    for (const QString& line : lines) {
        for (const QString& secret : secrets) {
            if (line.contains(secret))
                return line;
        }
    }
    return QString();
}

// What every engine test starts with: a service answering from the script and
// an empty log; what it ends with: the log checked for credentials.
struct ServiceFixture
{
    std::unique_ptr<TestSupport::LoopbackWebSocketServer> server;
    QStringList seen;

    bool setUp(TestSupport::LoopbackWebSocketServer::Script script)
    {
        TestSupport::takeLog();
        seen.clear();
        server = std::make_unique<TestSupport::LoopbackWebSocketServer>();
        server->setScript(std::move(script));
        return server->listen();
    }
    // Every line of the test so far.
    QStringList lines()
    {
        seen += TestSupport::takeLog();
        return seen;
    }
    // The first line that showed a credential, or "".
    QString tearDown()
    {
        const QString leaked = leakedSecret(lines(), server.get());
        server.reset();
        return leaked;
    }
};

inline void prepareEngineTests()
{
    qRegisterMetaType<AsrResult>();
    TestSupport::installLogCollector();
}

} // namespace EngineTest
