#pragma once

#include "AsrResult.h"
#include "config/Engines.h"
#include "device/ContextContainer.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;

// A speech-recognition engine: takes chunks of 16 kHz mono 16-bit PCM, streams
// them to one cloud service and reports each result twice, in this order:
// handleResult (by value), then the owned callback (by pointer, synchronously).
// Owners call: construct, setContext, setCallback, then per recognition start,
// sendData per chunk, stop; they release it with deleteLater.
class IAsrEngine : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    // What the engine last asked of its connection.
    enum AsrModuleAction { ToStop = 0, ToStart = 1, NoAction = 2 };
    Q_ENUM(AsrModuleAction)
    // Declared for state reports; no engine emits stateChange.
    enum AsrEngineState { Unknown = 0, Connected = 1, Disconnected = 2, Speeking = 3 };
    Q_ENUM(AsrEngineState)

    ~IAsrEngine() override;

    virtual void init() = 0;
    virtual void start() = 0;
    // Ends recognition; the service still sends its final results afterwards.
    virtual void stop() = 0;
    // Forgets the texts and the pending audio of the previous recognition.
    virtual void clean() = 0;
    virtual void sendData(const QByteArray& audio) = 0;
    virtual QString getContent() = 0;
    // Takes ownership; a callback held before is destroyed.
    virtual void setCallback(IAsrCallback* callback);
    virtual void OnTextMessageReceived(const QString& msg) = 0;
    virtual QString engineName() = 0;

    Engines::EngineType engineType() const { return m_engineType; }
    EngineConfig* engineConfig() const { return m_engineConfig; }
    void setEngineConfig(EngineConfig* config) { m_engineConfig = config; }
    // The proxy's host, or "" without a proxy.
    QString proxyHostName() const;
    AsrModuleAction moduleAction() const { return m_moduleAction; }
    IAsrCallback* callback() const { return m_callback.get(); }

    // Key names of an AsrModuleAction, a QAbstractSocket::SocketError and a
    // QAbstractSocket::SocketState value; "" outside the enumeration.
    static QString moduleActionName(int value);
    static QString socketErrorName(int value);
    static QString socketStateName(int value);

signals:
    void handleResult(AsrResult result);
    // from: the engine's source name; msg: what went wrong.
    void error(QString from, QString msg);
    // Unqualified: start-up registers the type under the name "AsrEngineState".
    void stateChange(AsrEngineState state, QString msg);

protected:
    IAsrEngine(Engines::EngineType type, QString url, QString appId, QString appKey, QString appSecret);

    // handleResult, then the callback.
    void deliver(AsrResult& result);
    // The proxy rule of the websocket engines: with a device whose product uses
    // the proxy, outside the Chinese mainland and with /Setting/ProxyServer set,
    // the socket gets an HTTP proxy once.
    void applyProxyRule(QWebSocket* socket);

    AsrModuleAction m_moduleAction = NoAction;
    const Engines::EngineType m_engineType;
    const QString m_url;
    const QString m_appId;
    const QString m_appKey;
    const QString m_appSecret;
    EngineConfig* m_engineConfig = nullptr; // not owned
    std::unique_ptr<IAsrCallback> m_callback;
    std::unique_ptr<QNetworkProxy> m_proxy;
};

// The client identity the AIUI service gets: the hardware address of the
// first up, running, non-loopback interface (AppHelper::macAddress) as 32
// lower-case characters; 32 zeros without one.
QString engineAuthId();
