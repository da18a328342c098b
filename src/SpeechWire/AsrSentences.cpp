/*
 * Turns the JSON text of one service message into an AsrResult. The read methods parse the text,
 * stop at a message that is no object or was refused, and hand the rest to the take method of the
 * same service, which moves words between currentText and finishedText. Each result depends on the
 * messages before it, so they must be read in order of arrival; clear starts over with both texts
 * empty.
 */
#include "AsrSentences.h"

#include "AsrProtocol.h"
#include "QsLog.h"

#include <QJsonDocument>
#include <QThread>

namespace {

QJsonObject objectOf(const QString& text, bool* isObject)
{
    // Text that is no JSON, or a JSON array, gives an empty object, so later lookups yield
    // defaults and only isObject tells the failure.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    *isObject = doc.isObject();
    return doc.object();
}

// A finished English sentence waits this long before it is delivered.
constexpr int EnglishFinishDelayMs = 50;

} // namespace

AiuiMessage AiuiMessage::parse(const QString& text)
{
    AiuiMessage m;
    m.object = objectOf(text, &m.isObject);
    m.code = AsrProtocol::codeText(m.object.value(QStringLiteral("code")));
    m.action = m.object.value(QStringLiteral("action")).toString();
    const QJsonObject data = m.object.value(QStringLiteral("data")).toObject();
    m.isFinish = data.value(QStringLiteral("is_finish")).toBool();
    const QJsonObject words = data.value(QStringLiteral("text")).toObject();
    m.pgs = words.value(QStringLiteral("pgs")).toString();
    m.words = AsrProtocol::words(words.value(QStringLiteral("ws")).toArray());
    m.ls = words.value(QStringLiteral("ls")).toBool();
    return m;
}

IatMessage IatMessage::parse(const QString& text)
{
    IatMessage m;
    const QJsonObject object = objectOf(text, &m.isObject);
    m.code = AsrProtocol::codeText(object.value(QStringLiteral("code")));
    const QJsonObject result =
        object.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toObject();
    m.words = AsrProtocol::words(result.value(QStringLiteral("ws")).toArray());
    m.pgs = result.value(QStringLiteral("pgs")).toString();
    m.ls = result.value(QStringLiteral("ls")).toBool();
    return m;
}

void AsrSentences::clear()
{
    currentText.clear();
    finishedText.clear();
}

AsrResult AsrSentences::takeAiui(const AiuiMessage& message, bool englishScene)
{
    AsrResult r;
    r.isFinish = message.isFinish ? 1 : 0;
    const QString& w = message.words;
    if (message.pgs == QLatin1String("apd") || message.isFinish) {
        r.isCorrectFinish = true;
        if (message.isFinish) {
            // Tested before "apd" and "rpl" count: with "good " held and "day" arriving,
            // finishText is "good day" and text stays empty. Neither stored text changes.
            r.finishText = currentText + w;
        } else if (englishScene) {
            // text moves on to the new sentence at once, while finishText carries the one before;
            // finishedText does not grow.
            r.finishText = currentText;
            r.text = w;
            currentText = w;
        } else {
            // The new words are only stored: holding "A" and receiving "B" reports "A" in both
            // fields, and "B" comes out with a later message.
            r.finishText = currentText;
            finishedText += currentText;
            r.text = currentText;
            currentText = w;
        }
    } else if (message.pgs == QLatin1String("rpl")) {
        currentText = w;
        r.text = w;
    } else {
        QLOG_DEBUG() << "pgs 异常 ： result - " << w;
    }
    return r;
}

AsrResult AsrSentences::takeIat(const IatMessage& message, bool wpgsEnabled)
{
    AsrResult r;
    const QString& w = message.words;
    // Without dynamic correction pgs is ignored, so even "rpl" appends; with it, an unknown pgs is
    // logged and then appends too.
    const bool replace = wpgsEnabled && message.pgs == QLatin1String("rpl");
    if (wpgsEnabled && !replace && message.pgs != QLatin1String("apd")) {
        QLOG_DEBUG() << "pgs 异常 ： result - " << w << " , pgs - " << message.pgs;
    }
    if (replace) {
        currentText = w;
        r.text = w;
    } else {
        r.isCorrectFinish = true;
        r.finishText = currentText;
        finishedText += currentText;
        r.text = currentText;
        currentText = w;
    }
    // Runs after either branch, so the last words do not wait for another message. Holding "A", an
    // appended last "B" gives finishText "AB" and text "B"; a replacing "B" gives finishText "B".
    if (message.ls) {
        currentText.clear();
        finishedText += w;
        r.finishText += w;
        r.text = w;
        r.isFinish = 1;
    }
    return r;
}

AsrReading AsrSentences::readAiui(const QString& text, bool englishScene)
{
    AsrReading reading;
    const AiuiMessage message = AiuiMessage::parse(text);
    QLOG_DEBUG() << "AIUIEngine get result:" << message.object;
    if (!message.isObject) {
        QLOG_DEBUG() << "not object";
        return reading;
    }
    // Stricter than the dictation check: a missing code reads as empty and counts as refused,
    // leaving refusedCode empty.
    if (message.code != QLatin1String("0")) {
        QLOG_WARN() << "识别出错： response:" << text;
        reading.refusedCode = message.code;
        return reading;
    }
    if (message.action != QLatin1String("result"))
        return reading;
    reading.result = takeAiui(message, englishScene);
    // Blocks the calling thread, after the sentence state has been updated.
    if (englishScene && message.isFinish)
        QThread::msleep(EnglishFinishDelayMs);
    reading.hasResult = true;
    reading.pgs = message.pgs;
    reading.last = message.ls;
    return reading;
}

AsrReading AsrSentences::readIat(const QString& text, bool wpgsEnabled)
{
    AsrReading reading;
    const IatMessage message = IatMessage::parse(text);
    if (!message.isObject) {
        QLOG_DEBUG() << "Not object:" << text;
        return reading;
    }
    if (!message.succeeded()) {
        QLOG_WARN() << "识别出错： response:" << text;
        reading.refusedCode = message.code;
        return reading;
    }
    // Logged before takeIat, so currentText is still the sentence as the previous message left it.
    QLOG_DEBUG() << "[Asr] XFEngine get msg:" << text << ", resultText:" << message.words
                 << ", everyText:" << currentText;
    reading.result = takeIat(message, wpgsEnabled);
    reading.hasResult = true;
    reading.pgs = message.pgs;
    reading.last = message.ls;
    return reading;
}
