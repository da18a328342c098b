/*
 * Speaks the IAT protocol over the shared websocket stream, supplying the signed URL, the audio
 * frames and the end frame. Making the URL also rebuilds the parameter object that the frames
 * repeat, so changed settings reach the service with the next connection. Received messages run
 * through sentences; a reading with a result is delivered, and the last one also closes the
 * socket.
 */
#include "logic/businessLogic/AsrEngine/XFEngine.h"

#include "AsrProtocol.h"
#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"

#include <QDebug>
#include <QJsonDocument>
#include <QWebSocket>

namespace {

// The service ends a connection after a minute; renew just before.
constexpr int RenewalSeconds = 58;

} // namespace

XFEngine::XFEngine(const QString& url, const QString& appId, const QString& appKey, const QString& appSecret)
    : WebSocketAsrEngine(Engines::XF_ASR, url, appId, appKey, appSecret)
{}

void XFEngine::start()
{
    // Must precede the connection, or texts and waiting audio of the previous recognition would
    // run into the new one.
    clean();
    connectIdentifyServer();
}

void XFEngine::stop()
{
    endStream();
    qDebug() << "XFEngine::stop()";
}

void XFEngine::clean()
{
    QLOG_DEBUG() << "XFEngine::clean()";
    WebSocketAsrEngine::clean();
}

QString XFEngine::engineName()
{
    return QStringLiteral("讯飞云平台") + m_appId;
}

QString XFEngine::errorSource() const
{
    return QStringLiteral("TransferEngine(中转服务)");
}

QString XFEngine::errorText(QAbstractSocket::SocketError error) const
{
    return WebSocketAsrEngine::errorText(error) + QStringLiteral(",出错信息:%1").arg(socket->errorString());
}

int XFEngine::renewalSeconds() const
{
    return RenewalSeconds;
}

bool XFEngine::wpgsEnabled() const
{
    // Read afresh on each call: by buildParams for a connection and by OnTextMessageReceived for
    // each message.
    const BaseSetting* settings = context() ? context()->settings : nullptr;
    if (!settings)
        return true;
    return settings->asr_typingOutputMode != 0 && settings->asr_enableWpgs;
}

void XFEngine::buildParams()
{
    const BaseSetting* bound = context() ? context()->settings : nullptr;
    if (!bound) {
        QLOG_ERROR() << "XFEngine: no device settings bound, using the defaults";
    }
    // A named local, so that the reference below can bind to either record without copying the
    // bound one.
    const BaseSetting defaults;
    const BaseSetting& settings = bound ? *bound : defaults;
    params = AsrProtocol::iatParams(m_appId, settings.asrLanguage(), settings.asrAccent(),
                                    settings.asrResultLanguage(), settings.asr_enablePtt, wpgsEnabled());
    QLOG_DEBUG() << "XFEngine Params are :" << QJsonDocument(params).toJson(QJsonDocument::Compact);
}

void XFEngine::connectionOpened()
{
    // A new connection is a new stream to the service, which wants status 0 first.
    firstFrameSent = false;
}

// Picks the status from last and firstFrameSent. Three chunks and the end go out as 0, 1, 1, 2,
// and the reset at the end makes the next chunk 0 again. An end without earlier audio sends just
// the 2.
void XFEngine::sendFrame(const QByteArray& audio, bool last)
{
    int status = AsrProtocol::IatLastFrame;
    if (last) {
        firstFrameSent = false;
    } else {
        status = firstFrameSent ? AsrProtocol::IatContinueFrame : AsrProtocol::IatFirstFrame;
        firstFrameSent = true;
    }
    socket->sendTextMessage(AsrProtocol::iatFrame(params, status, audio));
}

void XFEngine::sendChunk(const QByteArray& audio)
{
    sendFrame(audio, false);
}

void XFEngine::sendEndOfStream()
{
    sendFrame(QByteArray(), true);
}

QString XFEngine::connectionUrl()
{
    // The current time goes into the signature, so a URL is made for each connection and not kept.
    // The parameters are rebuilt at the same point, before a frame of that connection needs them.
    const QString url = AsrProtocol::iatSignedUrl(m_url, m_appKey, m_appSecret, AsrProtocol::iatDate(now()));
    buildParams();
    return url;
}

void XFEngine::OnTextMessageReceived(const QString& msg)
{
    AsrReading reading = sentences.readIat(msg, wpgsEnabled());
    // A message without a result neither closes the socket nor reaches the callback.
    if (!reading.hasResult)
        return;
    // The close is requested before the delivery, so the callback for the last result runs with
    // the connection already being given up.
    if (reading.last)
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    QLOG_DEBUG() << "[Asr] Calcuted Result:" << reading.result.toString() << ", everyText"
                 << sentences.currentText;
    deliver(reading.result);
}
