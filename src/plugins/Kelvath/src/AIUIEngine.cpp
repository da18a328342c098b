/*
 * Speaks the AIUI protocol on top of a shared audio stream. The stream asks for a URL when it
 * opens the socket, then passes chunks and the end marker back here to be written as binary
 * messages. Incoming text goes through the sentence rules, and what they yield is delivered in two
 * forms.
 */
#include "AIUIEngine.h"

#include "AsrProtocol.h"
#include "QsLog.h"

#include <QThread>
#include <QWebSocket>

namespace {

// The service's clock differs from ours.
const QString ClockMismatchCode = QStringLiteral("10114");

} // namespace

AIUIEngine::AIUIEngine(const QString& url, const QString& appId, const QString& apiKey)
    : WebSocketEngine(AIUI, url, appId, apiKey, QString(), reconnectInterval)
{
    stream.setTraceSends(true);
    QLOG_DEBUG() << "run AIUIEngine in thread: " << QThread::currentThreadId();
}

void AIUIEngine::start()
{
    clean();
    connectIdentifyServer();
}

void AIUIEngine::stop()
{
    QLOG_DEBUG() << "AIUIEngine::stop";
    // Behind the queued audio while the socket is not open.
    sendData(AsrProtocol::aiuiEndMarker());
    // Set after the marker is handed over: under any action but NoAction the stream queues chunks
    // instead of sending them.
    m_action = ToStop;
}

QString AIUIEngine::engineName()
{
    return QStringLiteral("讯飞AIUI,") + m_appId;
}

QString AIUIEngine::connectionUrl()
{
    // Kept beyond the URL: OnTextMessageReceived reads "scene" from it to choose between the
    // English and the general sentence rules.
    requestTemplate = AsrProtocol::aiuiParams(m_languageParam, authId(), true);
    return AsrProtocol::aiuiRequestUrl(m_url, m_appId, m_apiKey, requestTemplate, now().toSecsSinceEpoch());
}

void AIUIEngine::sendChunk(const QByteArray& audio)
{
    socket->sendBinaryMessage(audio);
}

void AIUIEngine::sendEndOfStream()
{
    socket->sendBinaryMessage(AsrProtocol::aiuiEndMarker());
}

void AIUIEngine::connectionOpened()
{
    // Only the sentence in progress goes; finishedText survives, so a renewal in mid-recognition
    // keeps the earlier sentences.
    sentences.currentText.clear();
}

void AIUIEngine::OnError(QAbstractSocket::SocketError error)
{
    const QString text = stream.stateText(error);
    // The service closing its end is how a recognition ends: no error.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        QLOG_DEBUG() << text;
        return;
    }
    QLOG_FATAL() << text;
    emit this->error(QStringLiteral("AIUI识别服务"), text);
}

void AIUIEngine::OnTextMessageReceived(const QString& msg)
{
    const bool english = requestTemplate.value(QStringLiteral("scene"))
                             .toString()
                             .compare(QLatin1String("english"), Qt::CaseInsensitive) == 0;
    const AsrReading reading = sentences.readAiui(msg, english);
    // Logged only: the tester shows nobody a toast.
    if (reading.refusedCode == ClockMismatchCode) {
        QLOG_DEBUG() << "服务器时间与本地电脑时间不一致!";
    }
    if (!reading.hasResult)
        return;
    QLOG_DEBUG() << "AIUIEngine Parsed Result:" << reading.result.toString();
    // The content goes into a copy, so the first result is delivered without it; it is fetched
    // after readAiui has taken in this message.
    AsrResult listened = reading.result;
    listened.content = getContent();
    deliver(reading.result, listened);
}
