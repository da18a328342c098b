#pragma once

// Shared by the speech-engine tests: a private application folder whose
// settings the engines read, a device with a settings record, a clock the test
// moves, a callback that records what it got, and the result messages of the
// two services.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "LoopbackWebSocketServer.h"

#include "config/Configurations.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/AsrEngine/WebSocketAsrEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QVariantMap>
#include <QWebSocket>

#include <memory>

namespace AsrTest {

// An application folder with a settings file that Configurations has read.
class AppFolder : public TestSupport::AppDirScope
{
public:
    explicit AppFolder(const QVariantMap& values = QVariantMap())
    {
        makeDir("/config");
        writeSettings(values);
    }

    void writeSettings(const QVariantMap& values) const
    {
        {
            QSettings settings(filePath("/config/quillet.ini"), QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        Configurations::instance().load();
    }

    QVariant storedValue(const QString& key) const
    {
        return QSettings(filePath("/config/quillet.ini"), QSettings::IniFormat).value(key);
    }
};

// A device with a product and a settings record; the engine binds it.
struct Device
{
    Device()
    {
        context.productInfo = &product;
        context.settings = &record;
    }
    void setUseProxy(bool on) { product.useProxy = on; }

    ProductInfo product;
    BaseSetting record;
    BaseSetting* const settings = &record;
    DeviceContext context;
};

// Time that moves only when the test moves it.
struct ManualClock
{
    QDateTime time = QDateTime::currentDateTime();
    std::function<QDateTime()> function()
    {
        return [this] { return time; };
    }
};

// What the callback got, and whether it is gone.
struct CallbackLog
{
    QList<AsrResult> results;
    bool destroyed = false;
};

class RecordingCallback : public IAsrCallback
{
public:
    explicit RecordingCallback(CallbackLog* log) : log(log) {}
    ~RecordingCallback() override { log->destroyed = true; }
    void onResult(IAsrEngine*, AsrResult* result) override { log->results << *result; }

    CallbackLog* log;
};

inline QJsonArray wsOf(const QString& words)
{
    return QJsonArray{QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", words}}}}}};
}

// An AIUI result message.
inline QString aiuiMessage(const QString& pgs, const QString& words, bool isFinish = false, bool ls = false,
                           const QJsonValue& code = QStringLiteral("0"),
                           const QString& action = QStringLiteral("result"))
{
    const QJsonObject text{{"pgs", pgs}, {"ws", wsOf(words)}, {"ls", ls}};
    const QJsonObject data{{"is_finish", isFinish}, {"text", text}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"code", code}, {"action", action}, {"data", data}})
                                 .toJson(QJsonDocument::Compact));
}

// A dictation result message.
inline QString iatMessage(const QString& pgs, const QString& words, bool ls = false,
                          const QJsonValue& code = QStringLiteral("0"))
{
    QJsonObject result{{"ws", wsOf(words)}, {"ls", ls}};
    if (!pgs.isEmpty())
        result.insert("pgs", pgs);
    QJsonObject message{{"data", QJsonObject{{"result", result}, {"status", ls ? 2 : 1}}}};
    if (!code.isUndefined())
        message.insert("code", code);
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// What every engine test function starts with: a fresh application folder and
// a service answering from the script.
struct ServiceFixture
{
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<TestSupport::LoopbackWebSocketServer> server;

    bool setUp(TestSupport::LoopbackWebSocketServer::Script script)
    {
        app = std::make_unique<AppFolder>();
        server = std::make_unique<TestSupport::LoopbackWebSocketServer>();
        server->setScript(std::move(script));
        return server->listen();
    }
    void tearDown()
    {
        server.reset();
        app.reset();
    }
};

// Once per test program: results in signal spies, and the log collector.
inline void prepareEngineTests()
{
    qRegisterMetaType<AsrResult>();
    TestSupport::installLogCollector();
}

// Runs the event loop until the engine's socket is open.
inline bool waitOpen(TestSupport::LoopbackWebSocketServer& server, WebSocketAsrEngine& engine,
                     int timeoutMs = 5000)
{
    return server.waitFor(
        [&engine] { return engine.webSocket()->state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

inline QByteArray chunk(char fill, int size = 640)
{
    return QByteArray(size, fill);
}

} // namespace AsrTest
