/*
 * Turns recognition messages into results while sentences are still being corrected. The parse
 * functions reduce the JSON to plain fields, and the take functions combine these with the stored
 * state: currentText is the open sentence, which a later message may replace, and finishedText
 * collects closed ones. Messages must be taken in order of arrival, as each result depends on the
 * text left by the one before.
 */
#include "logic/businessLogic/AsrEngine/AsrSentences.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/AsrProtocol.h"

#include <QJsonDocument>

namespace {

QJsonObject objectOf(const QString& text, bool* isObject)
{
    // Malformed JSON yields an empty object, so the lookups in the parsers fall through to empty
    // strings and false instead of failing.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    *isObject = doc.isObject();
    return doc.object();
}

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
    // "apd" starts a new sentence and thereby closes the open one, so the text reported as
    // finished is the previous message's, not this one's.
    if (message.pgs == QLatin1String("apd") || message.isFinish) {
        r.isCorrectFinish = true;
        if (message.isFinish) {
            r.finishText = currentText + w;
        } else if (englishScene) {
            // The English scene shows the new words at once and leaves finishedText alone.
            r.finishText = currentText;
            r.text = w;
            currentText = w;
        } else {
            // With "one" open and "two" arriving, "one" is finished and shown, and "two" waits in
            // currentText.
            r.finishText = currentText;
            finishedText += currentText;
            r.text = currentText;
            currentText = w;
        }
    } else if (message.pgs == QLatin1String("rpl")) {
        // A replacement overwrites the open sentence and finishes nothing.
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
    // Without wpgs no message replaces another: each closes the text before it, whatever its pgs
    // says.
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
    if (message.ls) {
        // The last message has no successor to close it, so its own words are finished here. With
        // "ab" open and a final appended "c", finishText becomes "abc". currentText already holds
        // "c" and must be emptied, or the next message would finish it a second time.
        currentText.clear();
        finishedText += w;
        r.finishText += w;
        r.text = w;
        r.isFinish = 1;
    }
    return r;
}
