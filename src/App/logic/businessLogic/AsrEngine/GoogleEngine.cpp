#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "config/Configurations.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "AsrProtocol.h"
#include "logic/businessLogic/AsrEngine/ReadResponseThread.h"
#include "logic/businessLogic/AsrEngine/speechclient/SpeechClient.h"
#include "qui/control/Toast.h"
#include "util/ErrorReport.h"

#include <QJsonDocument>
#include <QUrl>
#include <QThread>

#include <exception>

namespace {

// Pause between queued chunks, so the service takes them as live audio.
constexpr int FlushGapMs = 40;
// A queue longer than this means the stream does not open.
constexpr int QueueWarnSize = 20;

// A stream call that failed while the connection opened.
struct StreamFailure
{
    SpeechClient::Status status;
};

// QDebug quotes strings; the reports carry the text as it is.
QByteArray plain(const QString& prefix, const QString& text)
{
    return (prefix + text).toUtf8();
}

} // namespace

GoogleEngine::GoogleEngine(const QString& appId, const QString& credentialJson)
    : IAsrEngine(Engines::GOOGLE_ASR, QString(), QString(), QString(), QString()),
      credentialJson(credentialJson)
{
    Q_UNUSED(appId)
    QLOG_DEBUG() << "GoogleEngine::GoogleEngine";
}

GoogleEngine::~GoogleEngine()
{
    QLOG_DEBUG() << "GoogleEngine::~GoogleEngine";
    abandoned = true;
    cancelStream();
    if (m_engineThread && QThread::currentThread() == m_engineThread) {
        // Released while connected: this is the engine thread's last event;
        // the thread deletes itself once it has finished.
        m_engineThread->quit();
    } else {
        QThread* thread = m_engineThread;
        if (thread) {
            thread->quit();
            waitEngineThread(thread);
            delete thread;
        }
    }
    delete m_readThread;
    stream.reset();
    client.reset();
}

void GoogleEngine::init()
{
    QLOG_DEBUG() << "GoogleEngine::init";
}

void GoogleEngine::clean()
{
    QLOG_DEBUG() << "GoogleEngine::clean";
}

QString GoogleEngine::getContent()
{
    QLOG_DEBUG() << "GoogleEngine::getContent";
    return QString();
}

QString GoogleEngine::engineName()
{
    return QStringLiteral("Google Speech-to-Text Engine");
}

ReadResponseThread* GoogleEngine::readThread() const
{
    std::lock_guard<std::mutex> lock(streamLock);
    return m_readThread;
}

void GoogleEngine::start()
{
    QLOG_DEBUG() << "GoogleEngine::start";
    const int state = m_connectionState.load();
    if (state == Connecting || state == Open)
        return;
    // A failed attempt's thread may still be on its way out.
    joinEngineThread();
    abandoned = false;
    homeThread = QThread::currentThread();
    BaseSetting* settings = context() ? context()->settings : nullptr;
    language = settings ? settings->asrLanguage() : QString();
    endpoint = Configurations::instance().googleAsrEndpoint;
    {
        // What was sent for a stream that ended before its time is stale now:
        // this start opens a stream of its own.
        std::lock_guard<std::mutex> lock(sendLock);
        if (streamLost)
            pendingAudio.clear();
        streamLost = false;
    }
    audioWritten = false;
    // Connecting from here on, so a second start finds the attempt under way.
    m_connectionState = Connecting;

    auto* thread = new QThread;
    m_engineThread = thread;
    engineThreadDone = std::make_shared<std::atomic<bool>>(false);
    connect(thread, &QThread::started, this, &GoogleEngine::connectIdentifyServer);
    // Direct: in the thread itself, after its last event; the engine may be gone.
    connect(thread, &QThread::finished, thread,
            [done = engineThreadDone] { done->store(true, std::memory_order_release); }, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    moveToThread(thread);
    thread->start();
}

void GoogleEngine::stop()
{
    QLOG_DEBUG() << "GoogleEngine::stop";
    if (m_connectionState.load() == Open) {
        std::lock_guard<std::mutex> lock(sendLock);
        if (!stream->writesDone())
            QLOG_DEBUG() << "m_stream->WritesDone() failed";
        return;
    }
    endConnection();
}

void GoogleEngine::endConnection()
{
    if (!m_engineThread)
        return;
    abandoned = true;
    cancelStream();
    joinEngineThread();
}

void GoogleEngine::cancelStream()
{
    ReadResponseThread* reader = nullptr;
    {
        std::lock_guard<std::mutex> lock(streamLock);
        if (stream)
            stream->cancel();
        reader = m_readThread;
    }
    // A cancelled call ends every read at once.
    if (reader)
        reader->join();
}

void GoogleEngine::joinEngineThread()
{
    QThread* thread = m_engineThread;
    if (!thread)
        return;
    // Queued behind whatever the thread still has to do; a no-op once home.
    ThreadSync::post(this, [this] { returnHome(); });
    waitEngineThread(thread);
    delete thread;
}

void GoogleEngine::waitEngineThread(QThread* thread)
{
    thread->wait();
    if (engineThreadDone)
        engineThreadDone->load(std::memory_order_acquire);
}

void GoogleEngine::returnHome()
{
    QThread* thread = m_engineThread;
    if (!thread || QThread::currentThread() != thread)
        return;
    moveToThread(homeThread);
    thread->quit();
}

void GoogleEngine::sendData(const QByteArray& audio)
{
    QLOG_DEBUG() << "GoogleEngine::sendData. msg size:" << audio.size();
    std::lock_guard<std::mutex> lock(sendLock);
    if (m_connectionState.load() == Open) {
        while (!pendingAudio.isEmpty()) {
            sendStream(pendingAudio.takeFirst());
            QThread::msleep(FlushGapMs);
        }
        sendStream(audio);
        return;
    }
    if (streamLost) {
        QLOG_DEBUG() << "GoogleEngine::sendData: the stream has ended, audio dropped";
        return;
    }
    // Sources hand blocks over their own buffers, which they fill again: keep a copy.
    pendingAudio.append(QByteArray(audio.constData(), audio.size()));
    if (pendingAudio.size() > QueueWarnSize) {
        // The toast belongs to the main thread; sendData is called there.
        QMetaObject::invokeMethod(Toast::instance(), [] {
            Toast::instance()->show(Toast::Warning,
                                    QStringLiteral("Failed to connect to Google Speech Recognition Service!"),
                                    2000);
        });
    }
}

void GoogleEngine::sendStream(const QByteArray& audio)
{
    QLOG_DEBUG() << "GoogleEngine::sendStream!";
    if (stream->write(audio.constData(), static_cast<std::size_t>(audio.size())))
        audioWritten = true;
    else
        QLOG_DEBUG() << "m_stream->Write request failed!";
}

QString GoogleEngine::channelProxy(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    // gRPC takes only an http:// URI; a bare host:port it drops silently.
    QString proxy = text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text;
    const QUrl url(proxy, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        // The user part may hold a password: it stays out of the log.
        const QString shown = url.isValid() ? url.toString(QUrl::RemoveUserInfo) : QStringLiteral("(not a URI)");
        QLOG_WARN().noquote() << "GRPC_PROXY cannot be used for the Google speech stream, which goes direct: " +
                                     shown;
        return QString();
    }
    return QStringLiteral("http") + proxy.mid(url.scheme().size());
}

void GoogleEngine::connectIdentifyServer()
{
    std::lock_guard<std::mutex> lock(connectLock);
    if (abandoned)
        return;
    m_connectionState = Connecting;
    QLOG_DEBUG() << "正在连接谷歌语音识别服务 ...";
    try {
        SpeechClient::ClientOptions options;
        options.endpoint = endpoint.toStdString();
        options.credentialJson = credentialJson.toStdString();
        options.httpProxy =
            channelProxy(QString::fromStdString(SpeechClient::Client::environmentProxy())).toStdString();
        auto newClient = std::make_unique<SpeechClient::Client>(options);

        QLOG_DEBUG() << "设置语音识别参数 ...";
        SpeechClient::StreamingConfig config;
        config.languageCode = language.toStdString();
        QLOG_DEBUG() << "语音识别语言：" << language;

        auto newStream = newClient->streamingRecognize();
        if (!adopt(std::move(newClient), std::move(newStream)))
            return;
        if (!stream->start()) {
            QLOG_DEBUG() << "m_stream->Start() failed";
            throw StreamFailure{stream->finish()};
        }
        if (!stream->write(config)) {
            QLOG_DEBUG() << "m_stream->Write() failed";
            throw StreamFailure{stream->finish()};
        }
        QLOG_DEBUG() << "连接谷歌语音识别服务成功 ...";
        if (openReader())
            QLOG_DEBUG() << "GoogleEngine start success!";
    } catch (const StreamFailure& failure) {
        connectFailed(failure.status);
    } catch (const std::exception& e) {
        REPORT_ERROR()
            << plain(QStringLiteral("Standard C++ exception thrown: "), QString::fromLocal8Bit(e.what())).constData();
        m_connectionState = Idle;
        ThreadSync::post(this, [this] { returnHome(); });
    }
}

bool GoogleEngine::adopt(std::unique_ptr<SpeechClient::Client> newClient,
                         std::unique_ptr<SpeechClient::RecognizeStream> newStream)
{
    std::lock_guard<std::mutex> lock(streamLock);
    if (abandoned)
        return false;
    // The previous connection's reader has seen its stream end; it goes first.
    if (m_readThread) {
        stream->cancel();
        m_readThread->join();
        delete m_readThread;
        m_readThread = nullptr;
    }
    stream = std::move(newStream);
    client = std::move(newClient);
    return true;
}

bool GoogleEngine::openReader()
{
    std::lock_guard<std::mutex> lock(streamLock);
    if (abandoned)
        return false;
    m_connectionState = Open;
    m_readThread = new ReadResponseThread(stream.get());
    // Queued into the engine thread, where the engine lives.
    connect(m_readThread, &ReadResponseThread::hasResult, this, &GoogleEngine::OnTextMessageReceived);
    connect(m_readThread, &ReadResponseThread::streamEnded, this, &GoogleEngine::onStreamEnded);
    m_readThread->start();
    return true;
}

void GoogleEngine::connectFailed(const SpeechClient::Status& status)
{
    const QString statusMessage = QString::fromStdString(status.message);
    if (abandoned) {
        QLOG_DEBUG() << "Google speech connection given up:" << statusMessage;
    } else {
        REPORT_ERROR()
            << plain(QStringLiteral("Recognize stream finished with an error: "), statusMessage).constData();
        emit error(QStringLiteral("Google Service"),
                   QStringLiteral("Failed to connect to Google Speech Recognition Service ...") + statusMessage);
    }
    m_connectionState = Idle;
    ThreadSync::post(this, [this] { returnHome(); });
}

void GoogleEngine::onStreamEnded(int code, const QString& message, bool answered)
{
    if (abandoned)
        return;
    // gRPC opens a call lazily: a service that refuses it answers the start
    // and the configuration with the stream's end, before any audio went out
    // on it or any response came. A refused credential is such a refusal
    // whenever it comes before a response.
    constexpr int PermissionDenied = 7;
    constexpr int Unauthenticated = 16;
    const bool refused = code == PermissionDenied || code == Unauthenticated;
    if (code != 0 && !answered && (refused || !audioWritten)) {
        connectFailed(SpeechClient::Status{code, message.toStdString()});
        return;
    }
    if (code != 0) {
        // An open stream that the service ended early (its length limit, an
        // outage): this stream is over, the next start opens another, and
        // audio meant for this one is not replayed into it.
        QLOG_WARN() << "Recognize stream finished with an error:" << message;
        std::lock_guard<std::mutex> lock(sendLock);
        pendingAudio.clear();
        streamLost = true;
        m_connectionState = Idle;
    }
    returnHome();
}

void GoogleEngine::OnTextMessageReceived(const QString& msg)
{
    if (abandoned)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(msg.toUtf8());
    QLOG_DEBUG() << "OnTextMessageReceived: Raw Result:" << msg;
    if (!doc.isObject()) {
        QLOG_DEBUG() << "not object";
        return;
    }
    const QJsonObject message = doc.object();
    if (AsrProtocol::codeText(message.value(QStringLiteral("code"))) == QLatin1String("200"))
        googleResultHandle(message.value(QStringLiteral("data")).toObject());
    else
        QLOG_WARN() << "识别出错： response:" << msg;
}

void GoogleEngine::googleResultHandle(const QJsonObject& data)
{
    const int type = data.value(QStringLiteral("type")).toInt(0);
    const QString text = data.value(QStringLiteral("recognizeText")).toString();
    QLOG_DEBUG() << "googleResultHandle recognizeText#" << text << " type#" << type;
    AsrResult result;
    if (type == 0) {
        result.text = text;
    } else if (type == 1) {
        result.text = text;
        result.finishText = text;
        result.isCorrectFinish = true;
    }
    QLOG_DEBUG() << "[Asr] Calcuted Result:" << result.toString();
    deliver(result);
}
