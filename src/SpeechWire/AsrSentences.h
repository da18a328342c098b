#pragma once

// How the result messages of the two websocket speech services become
// AsrResult values: the fields an engine reads of one message, and the
// sentence state that dynamic correction ("wpgs": "apd" appends a sentence,
// "rpl" replaces the current one) works on. No engine object needed.

#include "AsrResult.h"

#include <QJsonObject>
#include <QString>

// One AIUI result message.
struct AiuiMessage
{
    bool isObject = false;
    QJsonObject object;
    QString code;   // "0" is success
    QString action; // "result" marks a recognition result
    bool isFinish = false;
    QString pgs;
    QString words;
    bool ls = false;

    static AiuiMessage parse(const QString& text);
};

// One dictation (IAT) result message.
struct IatMessage
{
    bool isObject = false;
    QString code; // "0" or empty is success
    QString words;
    QString pgs;
    bool ls = false;

    bool succeeded() const { return code.isEmpty() || code == QLatin1String("0"); }
    static IatMessage parse(const QString& text);
};

// What one result message came to.
struct AsrReading
{
    bool hasResult = false; // result holds the message's result
    AsrResult result;
    QString refusedCode; // the service's code when it refused the request
    QString pgs;
    bool last = false; // the service's last result ("ls")
};

// The texts of one recognition: the sentence still being corrected and the
// finished ones before it.
struct AsrSentences
{
    QString currentText;
    QString finishedText;

    QString content() const { return finishedText + currentText; }
    void clear();

    // The AIUI rules; the English scene keeps no finished text of its own.
    AsrResult takeAiui(const AiuiMessage& message, bool englishScene);
    // The dictation rules; without dynamic correction every message appends.
    AsrResult takeIat(const IatMessage& message, bool wpgsEnabled);

    // One message's text read by those rules, with the log lines every engine
    // writes: what was received, a message that is no JSON object, a refusal.
    // AIUI results other than "result" actions give nothing; a finished English
    // sentence waits 50 ms before it is handed on.
    AsrReading readAiui(const QString& text, bool englishScene);
    AsrReading readIat(const QString& text, bool wpgsEnabled);
};
