#pragma once

#include "AsrResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class IEngine;

// Receives each result right after handleResult; owned by its engine.
class IEngineCallback
{
public:
    virtual ~IEngineCallback() = default;
    virtual void onResult(IEngine* engine, const AsrResult& result) = 0;
};

// The connection tester's own speech engines: no device, no settings file.
// What the program's engines read from a device comes here from the factory's
// arguments, setLanguageParam and setProxy. The order a user follows: create,
// optionally setLanguageParam and setProxy, connect the signals, start (the
// websocket opens at once), sendData per 16 kHz mono 16-bit PCM chunk, stop,
// close, delete.
class IEngine : public QObject
{
    Q_OBJECT

public:
    enum AsrAction { ToStop = 0, ToStart = 1, NoAction = 2 };
    Q_ENUM(AsrAction)
    // Declared; no engine emits stateChange.
    enum AsrEngineState { Unknown = 0, Connected = 1, Disconnected = 2 };
    Q_ENUM(AsrEngineState)
    // Any int is a value: the program passes whatever its settings hold.
    enum ASREngineType : int { AIUI = 0, XF_ASR = 1, GOOGLE_ASR = 2, ENGINE_UNKNOWN = 3 };
    Q_ENUM(ASREngineType)

    ~IEngine() override;

    virtual void init() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void clean() = 0;
    virtual void sendData(const QByteArray& audio) = 0;
    virtual QString getContent() = 0;
    // Takes ownership; a listener held before is deleted.
    virtual void setCallback(IEngineCallback* listener);
    virtual void OnTextMessageReceived(const QString& msg) = 0;
    virtual QString engineName() = 0;
    // Cuts an open connection; nothing here.
    virtual void close();
    // "host[:port]": the next opening goes through this HTTP proxy. Kept as
    // given; an empty text changes nothing on the connection.
    virtual void setProxy(const QString& proxy);
    // AIUI's scene; "language,accent,result language" for dictation.
    virtual void setLanguageParam(const QString& param);

    QString proxy() const { return m_proxy; }
    QString languageParam() const { return m_languageParam; }
    AsrAction action() const { return m_action; }
    int engineType() const { return m_engineType; }
    IEngineCallback* callback() const { return m_callback.get(); }

    // The client identity: the hardware address of the first interface that is
    // up, running and not a loopback, as 32 lower-case characters; 32 zeros
    // (with a warning) without one.
    static QString authId();

signals:
    void handleResult(AsrResult result);
    void error(QString from, QString msg);
    void stateChange(AsrEngineState state, QString msg);
    void connected();
    void disconnected();

protected:
    IEngine(ASREngineType type, QString url, QString appId, QString apiKey, QString apiSecret);

    // handleResult, then the listener.
    void deliver(const AsrResult& signalled, const AsrResult& listened);

    AsrAction m_action = NoAction;
    const int m_engineType;
    const QString m_url;
    const QString m_appId;
    const QString m_apiKey;
    const QString m_apiSecret;
    std::unique_ptr<IEngineCallback> m_callback;
    QString m_proxy;
    QString m_languageParam = QStringLiteral("main");
};
