/*
 * Collects a recording while it runs and hands it over when it stops. startHandle() empties the
 * texts and opens a fresh PCM file, recordBlock() appends audio to it, and messageHandle() adds
 * finished sentences and sends them to translation, whose answers return through onTranslated().
 * stopHandle() takes the file out of the object and passes it to finishRecord() after a delay. The
 * text and the file have a lock each, because sentences and blocks may come from other threads;
 * the translated text has none and must stay in the main thread.
 */
#include "logic/businessLogic/recording/RecordImp.h"

#include "AsrResult.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TypingMicDialog.h"
#include "logic/client/BaiduClient.h"
#include "util/AppHelper.h"
#include "util/MainThread.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTimer>

RecordImp::RecordImp() : tip(new TypingMicDialog(7, true)) {}

RecordImp::~RecordImp()
{
    delete tip;
}

bool RecordImp::startHandle()
{
    tip->setTitle(LangHelper::getUIString(QStringLiteral("i18n_start_record"), QStringLiteral("开始录音")));
    tip->showTip();
    active = true;
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_strRecordText.clear();
    }
    translationText.clear();

    // Every block of the flow goes here, whatever the raw-data switch says.
    const QString folder = AppHelper::appDir() + QStringLiteral("/record/temp");
    AppHelper::makeDir(folder);
    // Nothing of it stays in the cache folder once the recording is done
    // with it: saved, refused or dropped.
    std::shared_ptr<QFile> pcm(
        new QFile(folder + QStringLiteral("/asr_%1.pcm")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")))),
        [](QFile* file) {
            // Runs when the last holder lets go. A file that could not be opened may not exist,
            // and exists() keeps that case from logging a failed removal.
            file->close();
            if (file->exists() && !file->remove())
                QLOG_WARN().noquote() << "pcm缓存文件删除失败: " + file->fileName() + " " + file->errorString();
            delete file;
        });
    // A failed open does not stop the recording: recognition goes on, recordBlock() drops its
    // blocks, and finishRecord() later reports the missing file.
    if (!pcm->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_WARN().noquote() << "pcm缓存文件打开失败: " + pcm->fileName() + " " + pcm->errorString();
        pcm.reset();
    }
    std::lock_guard<std::mutex> lock(m_pcmLock);
    m_pcm = std::move(pcm);
    return true;
}

bool RecordImp::stopHandle()
{
    tip->hideTip();
    active = false;
    // The end step takes this recording's file; a new start opens another.
    std::shared_ptr<QFile> pcm;
    {
        std::lock_guard<std::mutex> lock(m_pcmLock);
        // Moving leaves m_pcm empty, so blocks that arrive from now on are ignored.
        pcm = std::move(m_pcm);
    }
    // The lambda's copy keeps the file alive through the delay, and sentences finished meanwhile
    // still reach the text that finishRecord() reads. With this as the context object, the call is
    // dropped if the handler is destroyed first.
    QTimer::singleShot(FinishDelayMs, this, [this, pcm] { finishRecord(pcm); });
    return true;
}

void RecordImp::recordVolume(int db)
{
    // Integer division scales the level for the dialog, so 63 becomes 12; the signal carries the
    // unscaled value.
    tip->setVolume(db / 5);
    emit recordingVol(db);
}

void RecordImp::recordBlock(const QByteArray& block)
{
    std::lock_guard<std::mutex> lock(m_pcmLock);
    if (m_pcm)
        m_pcm->write(block);
}

QString RecordImp::recordText() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_strRecordText;
}

QSharedPointer<WorkMessage> RecordImp::messageHandle(QSharedPointer<WorkMessage> message)
{
    // The payload is a void pointer, so the type has to be checked before the cast below is valid.
    if (!message || !message->isType(NodeType_Asr) || !message->payload)
        return {};
    const AsrResult& result = *static_cast<const AsrResult*>(message->payload);
    QLOG_DEBUG() << "RecordImp::messageHandle text:" << result.text << ", finishText:" << result.finishText;
    // Interim results end here; only finished sentences are kept, shown and translated.
    if (!result.isCorrectFinish)
        return {};

    QString all;
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_strRecordText += result.finishText;
        all = m_strRecordText;
    }
    // Emitted after the lock is released: a directly connected slot that calls recordText() would
    // otherwise block on the same non-recursive mutex.
    emit text(result.finishText);

    // Only pointer records have the switch; the others translate.
    const auto* pointer = dynamic_cast<const PointerSetting*>(context() ? context()->settings : nullptr);
    // The cast gives null for other settings and for a missing context, and both cases translate.
    if (!pointer || !pointer->subtitle_ui_identify_disable) {
        const BaseSetting* settings = message->context ? message->context->settings : nullptr;
        const QString from = settings ? settings->translation_fromLanguage : QString();
        const QString to = settings ? settings->translation_toLanguage : QString();
        // Copied, because the result belongs to the engine and may be gone when the lambda runs in
        // the main thread.
        const QString sentence = result.finishText;
        DeviceContext* asking = message->context;
        QPointer<RecordImp> self(this);
        auto translate = [self, sentence, from, to, asking] {
            if (!self)
                return;
            BaiduClient::instance().translateText(
                sentence, from, to,
                [self](const QString& text, int code, const QString& f, const QString& t) {
                    // Checked a second time, since the handler can be destroyed between the
                    // request and its answer.
                    if (self)
                        self->onTranslated(text, code, f, t);
                },
                asking);
        };
        // The translation client answers in the thread that asks, which must
        // run an event loop: the main thread.
        MainThread::run(translate);
    }
    // A sentence that was finished after the stop: the whole text is logged once more with it.
    if (!active) {
        QLOG_DEBUG().noquote() << "RecordImp::messageHandle m_strRecordText = " + all;
    }
    return {};
}

void RecordImp::onTranslated(const QString& result, int code, QString, QString)
{
    // A failed translation gives the error's text: it is no translation.
    if (code != 0) {
        QLOG_WARN().noquote() << "RecordImp: 翻译失败, 不记录: " + result;
        return;
    }
    translationText += result;
    emit translatedText(result);
}
