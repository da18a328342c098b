#pragma once

#include <QString>
#include <QThread>

#include <atomic>

namespace SpeechClient {
class RecognizeStream;
struct StreamingResponse;
} // namespace SpeechClient

// Reads the responses of the Google engine's open stream until the stream ends
// and hands each on as a small JSON text message:
// {"code": "200", "data": {"type": 1 final | 0 interim, "recognizeText": ...}}
// where the last result and its last alternative win. At the end it takes the
// stream's status and reports it. The stream belongs to the engine, which
// joins this thread before it lets the stream go.
class ReadResponseThread : public QThread
{
    Q_OBJECT

public:
    explicit ReadResponseThread(SpeechClient::RecognizeStream* stream);

    // wait(), and a hand-over of everything the thread did to the caller that
    // also thread checkers see (QThread::wait is invisible to them).
    void join();

    // The message of one response.
    static QString resultMessage(const SpeechClient::StreamingResponse& response);

signals:
    void hasResult(QString message);
    // The stream ended with this status; answered: a response came before.
    void streamEnded(int code, QString message, bool answered);

protected:
    void run() override;

private:
    SpeechClient::RecognizeStream* const stream; // not owned
    std::atomic<bool> done{false};
};
