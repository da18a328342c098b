/*
 * Runs the blocking read loop of one streaming call and turns each response into a compact JSON
 * text for hasResult. When read returns false, the status is fetched and reported, and the done
 * flag is set last. join waits for the thread and then reads that flag, which makes the thread's
 * writes visible to the caller.
 */
#include "logic/businessLogic/AsrEngine/ReadResponseThread.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/speechclient/SpeechClient.h"

#include <QJsonDocument>
#include <QJsonObject>

ReadResponseThread::ReadResponseThread(SpeechClient::RecognizeStream* stream) : stream(stream) {}

QString ReadResponseThread::resultMessage(const SpeechClient::StreamingResponse& response)
{
    QJsonObject data;
    for (const SpeechClient::RecognitionResult& result : response.results) {
        if (result.isFinal) {
            QLOG_DEBUG() << "最终结果，Result stability: " << result.stability;
            data.insert(QStringLiteral("type"), 1);
        } else {
            QLOG_DEBUG() << "中间结果，Result stability: " << result.stability;
            data.insert(QStringLiteral("type"), 0);
        }
        // insert replaces a value under the same key, so transcripts "a" and "b" leave only "b". A
        // response without results gives an empty data object.
        for (const std::string& transcript : result.transcripts)
            data.insert(QStringLiteral("recognizeText"), QString::fromStdString(transcript));
    }
    const QJsonObject message{{QStringLiteral("code"), QStringLiteral("200")}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void ReadResponseThread::run()
{
    QLOG_DEBUG() << "ReadResponseThread::run";
    bool answered = false;
    SpeechClient::StreamingResponse response;
    while (stream->read(&response)) {
        QLOG_DEBUG() << "has value";
        answered = true;
        emit hasResult(resultMessage(response));
    }
    // finish has to follow the last read, since the final status comes only after the messages.
    const SpeechClient::Status status = stream->finish();
    emit streamEnded(status.code, QString::fromStdString(status.message), answered);
    done.store(true, std::memory_order_release);
}

void ReadResponseThread::join()
{
    wait();
    done.load(std::memory_order_acquire);
}
