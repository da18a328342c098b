/*
 * Speaks the IAT dictation protocol over the base class's socket. Starting clears the state and
 * asks for a connection; opening it signs a URL and rebuilds the request template, which each
 * audio frame then repeats. Stopping hands the end of the stream to the base's stream object, and
 * the last frame lets the next recognition begin with a first frame again. Received texts are read
 * into sentences and delivered.
 */
#include "XFEngine.h"

#include "AsrProtocol.h"
#include "QsLog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QStringList>
#include <QWebSocket>

namespace {

constexpr int LastFrameKind = 2;

} // namespace

XFEngine::XFEngine(const QString& url, const QString& appId, const QString& apiKey, const QString& apiSecret)
    // Renewed once the connection is more than 57 whole seconds old.
    : WebSocketEngine(XF_ASR, url, appId, apiKey, apiSecret, 58)
{}

void XFEngine::start()
{
    clean();
    connectIdentifyServer();
}

void XFEngine::stop()
{
    // The last frame on a socket that is not open would be lost: it follows the
    // queue once the connection is up.
    stream.endStream();
    qDebug() << "XFEngine::stop()";
}

void XFEngine::clean()
{
    QLOG_DEBUG() << "XFEngine::clean()";
    WebSocketEngine::clean();
}

QString XFEngine::engineName()
{
    return QStringLiteral("讯飞云平台") + m_appId;
}

void XFEngine::buildRequest()
{
    // "language,accent,result language"; a missing accent is "mandarin" and a
    // missing result language is left out.
    const QStringList fields = m_languageParam.split(QLatin1Char(','));
    // value() gives an empty string past the end of the list, so a parameter with a single field
    // yields that field and two empty ones.
    requestTemplate =
        AsrProtocol::iatParams(m_appId, fields.value(0), fields.value(1), fields.value(2), true, true);
    QLOG_DEBUG() << "XFEngine Params are :" << QJsonDocument(requestTemplate).toJson(QJsonDocument::Compact);
}

QString XFEngine::connectionUrl()
{
    const QString url = AsrProtocol::iatSignedUrl(m_url, m_apiKey, m_apiSecret, AsrProtocol::iatDate(now()));
    // Rebuilt with each URL, so a changed language parameter takes effect at the next connection.
    buildRequest();
    return url;
}

// Two chunks and the end go out with statuses 0, 1 and 2; the last frame resets firstFrameSent, so
// the chunk after it has status 0 again.
void XFEngine::sendFrame(const QByteArray& audio, int kind)
{
    int status = AsrProtocol::IatLastFrame;
    if (kind == LastFrameKind) {
        firstFrameSent = false;
    } else {
        status = firstFrameSent ? AsrProtocol::IatContinueFrame : AsrProtocol::IatFirstFrame;
        firstFrameSent = true;
    }
    socket->sendTextMessage(AsrProtocol::iatFrame(requestTemplate, status, audio));
}

void XFEngine::sendChunk(const QByteArray& audio)
{
    sendFrame(audio, 1);
}

void XFEngine::sendEndOfStream()
{
    sendFrame(QByteArray(), LastFrameKind);
}

void XFEngine::OnError(QAbstractSocket::SocketError error)
{
    const QString text = stream.stateText(error) + QStringLiteral(",出错信息:%1").arg(socket->errorString());
    if (error == QAbstractSocket::RemoteHostClosedError) {
        QLOG_TRACE() << text;
    } else {
        QLOG_FATAL() << text;
    }
    // The parameter hides the signal of the same name, hence this->.
    emit this->error(QStringLiteral("TransferEngine(中转服务)"), text);
}

void XFEngine::OnTextMessageReceived(const QString& msg)
{
    const AsrReading reading = sentences.readIat(msg, true);
    if (!reading.hasResult)
        return;
    if (reading.last)
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    QLOG_DEBUG() << "[Asr] Calcuted Result:" << reading.result.toString();
    deliver(reading.result, reading.result);
}
