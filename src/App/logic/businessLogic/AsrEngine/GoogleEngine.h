#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

class ReadResponseThread;

namespace SpeechClient {
class Client;
class RecognizeStream;
struct Status;
} // namespace SpeechClient

// Google Speech-to-Text v1 streaming recognition over gRPC: one bidirectional
// stream per recognition, the configuration first, then one request per audio
// chunk. start moves the engine into a thread of its own, where the stream
// opens; a ReadResponseThread reads the responses, and their results are
// parsed and delivered in the engine thread, so the callback runs there. Audio
// comes from the main thread and waits in a queue until the stream is open.
//
// The engine thread lives only as long as a connection: when the attempt
// fails, the stream ends or stop abandons it, the engine moves back to the
// thread that started it and the engine thread ends. So a release with
// deleteLater always lands in a running thread and deletes the engine once.
// stop while connecting cancels the call through its context, joins the
// reader, then the engine thread; nothing of that attempt reaches the callback.
//
// sendLock is held for the whole of sendData, connectLock for the whole of
// connectIdentifyServer; the two are never held together. streamLock guards
// the stream and the reader handed between the threads, for short moments.
class GoogleEngine : public IAsrEngine
{
    Q_OBJECT

public:
    enum ConnectionState { Idle = 0, Connecting = 2, Open = 3 };

    // appId is not used; credentialJson is the service-account key (a secret).
    GoogleEngine(const QString& appId, const QString& credentialJson);
    ~GoogleEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void sendData(const QByteArray& audio) override;
    QString getContent() override;
    void OnTextMessageReceived(const QString& msg) override;
    QString engineName() override;

    int connectionState() const { return m_connectionState.load(); }

    // The channel's proxy for a GRPC_PROXY value: "http://" before a value
    // without a scheme (gRPC drops such a value without a word); empty, with a
    // warning, for one that gRPC cannot use either (another scheme, no host).
    static QString channelProxy(const QString& value);
    // The current connection's threads; null when there is none.
    QThread* engineThread() const { return m_engineThread; }
    ReadResponseThread* readThread() const;

private slots:
    void connectIdentifyServer();

private:
    void googleResultHandle(const QJsonObject& data);
    void sendStream(const QByteArray& audio);
    // The attempt failed with this status: reported, and the state is 0.
    void connectFailed(const SpeechClient::Status& status);
    // Takes the new client and stream unless stop came first.
    bool adopt(std::unique_ptr<SpeechClient::Client> newClient,
               std::unique_ptr<SpeechClient::RecognizeStream> newStream);
    // State 3 and the reader running, unless stop came first.
    bool openReader();
    void onStreamEnded(int code, const QString& message, bool answered);
    // In the engine thread: back to the starting thread, and the engine thread ends.
    void returnHome();
    void endConnection();
    // Cancels the call and joins the reader.
    void cancelStream();
    void joinEngineThread();
    // wait() on the engine thread, and the hand-over that thread checkers see.
    void waitEngineThread(QThread* thread);

    std::unique_ptr<SpeechClient::Client> client;
    std::unique_ptr<SpeechClient::RecognizeStream> stream;
    std::atomic<int> m_connectionState{Idle};
    ReadResponseThread* m_readThread = nullptr;
    QList<QByteArray> pendingAudio;
    // The open stream ended with an error: audio until the next start belongs
    // to no stream and is dropped (under sendLock).
    bool streamLost = false;
    // An audio request of this connection went out on the open stream.
    std::atomic<bool> audioWritten{false};
    std::mutex sendLock;
    std::mutex connectLock;
    QPointer<QThread> m_engineThread;
    const QString credentialJson;

    mutable std::mutex streamLock;
    // Set by the engine thread as its last act.
    std::shared_ptr<std::atomic<bool>> engineThreadDone;
    // stop or the destructor gave the connection up: its results are dropped.
    std::atomic<bool> abandoned{false};
    QThread* homeThread = nullptr;
    // Read in start, in the owner's thread, for the connection to use.
    QString language;
    QString endpoint;
};
