/*
 * Speaks the AIUI protocol on top of the base class's socket: it supplies the signed URL, sends
 * audio and the end marker, and turns incoming text messages into results. connectionUrl() stores
 * the request parameters in params, and OnTextMessageReceived() later reads the scene back from
 * there. The sentence state in sentences carries over from message to message and is what makes
 * corrections possible.
 */
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"

#include "AsrProtocol.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/control/Toast.h"

#include <QRegularExpression>
#include <QThread>
#include <QWebSocket>

namespace {

// The code of a service clock that differs from ours.
const QString ClockMismatchCode = QStringLiteral("10114");

} // namespace

AIUIEngine::AIUIEngine(const QString& url, const QString& appId, const QString& appKey)
    : WebSocketAsrEngine(Engines::AIUI, url, appId, appKey, QString()),
      reconnectInterval(Configurations::instance().asrReconnectInterval)
{
    QLOG_DEBUG() << "run AIUIEngine in thread: " << QThread::currentThreadId();
}

void AIUIEngine::start()
{
    clean();
}

void AIUIEngine::stop()
{
    endStream();
}

QString AIUIEngine::engineName()
{
    return QStringLiteral("讯飞AIUI,") + m_appId;
}

QString AIUIEngine::errorSource() const
{
    return QStringLiteral("AIUI识别服务");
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
    // A new connection cannot correct a sentence of the previous one, so the open sentence is
    // dropped; finishedText is left as it is.
    sentences.currentText.clear();
}

QString AIUIEngine::connectionUrl()
{
    // These defaults hold when no device context, or one without settings, is bound.
    QString scene = QStringLiteral("main");
    bool ptt = true;
    if (BaseSetting* settings = context() ? context()->settings : nullptr) {
        scene = settings->asrLanguage();
        ptt = settings->asr_enablePtt;
    }
    // Kept in the member because the replies must be read by the rules of the scene that was
    // requested.
    params = AsrProtocol::aiuiParams(scene, engineAuthId(), ptt);
    // The current time in seconds goes into the request, so a URL should be built afresh for every
    // connection.
    QString url = AsrProtocol::aiuiRequestUrl(m_url, m_appId, m_appKey, params, now().toSecsSinceEpoch());
    // Plain "ws" only when a person chose it in the settings; the engine never
    // sets it.
    if (Configurations::instance().noWss)
        url.replace(QRegularExpression(QStringLiteral("^wss")), QStringLiteral("ws"));
    return url;
}

void AIUIEngine::OnTextMessageReceived(const QString& msg)
{
    // An absent scene compares as an empty string and so counts as not English.
    const bool english = params.value(QStringLiteral("scene"))
                             .toString()
                             .compare(QLatin1String("english"), Qt::CaseInsensitive) == 0;
    AsrReading reading = sentences.readAiui(msg, english);
    if (reading.refusedCode == ClockMismatchCode) {
        Toast::instance()->show(Toast::Error,
                                LangHelper::getUIString(QStringLiteral("fwqsj"),
                                                        QStringLiteral("服务器时间与本地电脑时间不一致!")),
                                2000);
    }
    // Messages without a result, a refusal for example, stop here and reach neither the signal nor
    // the callback.
    if (!reading.hasResult)
        return;
    AsrResult& result = reading.result;
    if (!english && reading.last) {
        QLOG_DEBUG() << "AIUIEngine ls : End:" << result.toString() << ", pgs:" << reading.pgs
                     << ",curText: " << sentences.finishedText;
    }
    QLOG_DEBUG() << "AIUIEngine Parsed Result:" << result.toString() << ", pgs:" << reading.pgs
                 << ",curText: " << sentences.finishedText;

    emit handleResult(result);
    // Filled in after the emit, so handlers of the signal get the result without content and the
    // callback gets it with the whole text.
    result.content = getContent();
    if (m_callback)
        m_callback->onResult(this, &result);
}
