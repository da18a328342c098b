#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AudioRecordVO;
class QFile;
class TypingMicDialog;

namespace HttpRequest {
struct Response;
}

// The output handler of the recognition recording (action type 1), behind the
// speech node of the device's voice flow. While the recording runs it keeps
// the finished sentences, shows each in the subtitle window and has it
// translated, and writes every block of the flow into a PCM file of its own.
// 800 ms after the stop it makes the WAV file, uploads it, asks the
// chat-completion service for a summary, submits the record to the backend
// and keeps a local row of it; then recordDone hears the outcome.
//
// messageHandle runs in the engine's result thread; everything else in the
// main thread.
class RecordImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT

public:
    static constexpr int FinishDelayMs = 800;
    static constexpr int ReplyTimeoutMs = 5000;

    RecordImp();
    ~RecordImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;
    void recordVolume(int db) override;
    void recordBlock(const QByteArray& block) override;

    // The finished sentences since the start.
    QString recordText() const;
    QString translation() const { return translationText; }
    TypingMicDialog* tipDialog() const { return tip; }

    // "<scheme>://host[:port]" of the AI settings ("/Setting/AiSettingServer",
    // else the application server; http when the setting names no scheme, as
    // for every backend host) and of the chat-completion service
    // ("/Setting/ChatCompletionServer"; https when the setting names none).
    static QString aiSettingBase();
    static QString chatCompletionBase();

    // (message, the recording's text): called once the record is saved.
    std::function<void(const QString& message, const QString& text)> recordDone;

signals:
    void text(QString text);
    void translatedText(QString text);
    void recordingVol(int db);

private:
    void onTranslated(const QString& result, int code, QString from, QString to);
    void finishRecord(std::shared_ptr<QFile> pcm);
    QString fetchApiKey();
    QString requestSummary();
    void onUploadSucceeded(const HttpRequest::Response& response, const AudioRecordVO& record);
    void onUploadFailed(const HttpRequest::Response& response, int code);
    void saveLocalRow(const QString& code);

    TypingMicDialog* tip = nullptr;
    std::atomic<bool> active{false}; // read in the result thread
    mutable std::mutex m_textLock;
    QString m_strRecordText; // under m_textLock
    QString translationText;
    QString apiKey; // never logged
    QString recordTime;
    QString durationText;
    QString wavPath;
    qint64 createTime = 0;
    // The recording's own PCM: open from the start until the stop hands it
    // to the end step. Blocks may come from another thread than the one that
    // stops: the hand-over is under m_pcmLock. The file is removed when the
    // last holder lets it go, whatever the end step made of it.
    std::mutex m_pcmLock;
    std::shared_ptr<QFile> m_pcm;
};
