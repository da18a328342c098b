// The end of a recording: WAV file, upload and the backend's record.
#include "logic/businessLogic/recording/AudioRecordBL.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/record/IAudioDevice.h"
#include "logic/businessLogic/recording/RecordWave.h"
#include "logic/client/MainClient.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/Toast.h"

#include <QPointer>

namespace {

// The keys are plain ASCII, so Latin-1 decoding is enough; the texts are Chinese and have to be
// decoded as UTF-8.
QString uiText(const char* key, const char* text)
{
    return LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(text));
}

void errorToast(const QString& text)
{
    Toast::instance()->show(Toast::Error, text, 2000);
}

} // namespace

// The done callback decides how the outcome is told. With it, failures go to done and the progress
// signals stay silent; without it, the window signals and toasts report. The order matters:
// m_running is cleared, device and engine are stopped, and then save() turns the PCM file into a
// WAV and submits the record.
void AudioRecordBL::stop(Done done)
{
    try {
        if (!m_running) {
            // Nothing runs: no start since the program opened, or this
            // recording was saved already (a later stop would submit it again).
            const QString text = QStringLiteral("%1%2%1").arg(
                titleWord(), uiText("zrjdkq", "在软件打开前已经开始, 请再次点击开始"));
            if (!m_record) {
                QLOG_WARN() << "记录无效： record为空, 可能的原因是: 1. 没有进start, 直接进的stop ";
            } else {
                QLOG_WARN().noquote() << "记录已保存, 不再重复保存: " + m_record->recordTitle;
            }
            // A caller with a callback gets the text in both cases. Without one, a toast appears
            // when no record exists; an already saved record leaves just the log line.
            if (done)
                done(text);
            else if (!m_record)
                errorToast(text);
            return;
        }
        // Without a user the recording still ends here; only its upload and
        // submission are left out.
        bool upload = true;
        // The login check applies to calls without a callback; a call with done goes on to the
        // upload whatever the login state is.
        if (!done && !LoginBL::instance()->isLogin()) {
            QLOG_WARN() << "用户未登录或者登录状态不对, 记录不上传";
            errorToast(uiText("yhwdl", "用户未登录或者登录状态不对!"));
            upload = false;
        }
        // Cleared before anything is stopped or saved, so a further stop() ends in the branch
        // above and the record is not submitted twice.
        m_running = false;
        IAudioDevice* device = context() ? context()->audioDevice : nullptr;
        if (device)
            device->stopRecord();
        if (m_engine)
            m_engine->stop();
        // Listeners get the record before save() has set its texts, file name and duration.
        if (!done)
            emit stopRecord(m_record.get());
        save(done, upload);
    } catch (...) {
        QLOG_FATAL() << "录音或字幕停止时出现异常!";
    }
}

void AudioRecordBL::save(const Done& done, bool upload)
{
    IAudioDevice* device = context() ? context()->audioDevice : nullptr;
    const QString pcm = device ? device->pcmFilePath() : QString();
    // The blank separates the MAC from the time in the file name; RecordImp passes an underscore
    // instead.
    const RecordWave::Target wave = RecordWave::target(QLatin1Char(' '));
    int seconds = 0;
    if (!RecordWave::convert(pcm, wave.wavPath, &seconds)) {
        fail(done, uiText("scypwjsb", "生成音频文件失败"));
        return;
    }
    // Shorter than a second: never uploaded.
    if (seconds <= 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        fail(done, uiText("lyscwl", "录音时长为0, 录音记录无效"));
        return;
    }

    // The held record is filled in place, so the signals and submit() below work on this same
    // object.
    AudioRecordVO* record = m_record.get();
    record->content = content();
    // Transcript and translation are joined without a separator; content() goes into its own
    // field.
    record->translatedText = m_transcript + m_translation;
    record->channalname = QStringLiteral("1");
    record->filename = wave.name;
    record->filepath = wave.relativePath;
    record->duration = QString::number(seconds);
    record->attr2 = QStringLiteral("9");
    if (IDeviceLogic* logic = context() ? context()->logic : nullptr)
        logic->queryInfo(0, record);
    // Reached with the WAV written and the record filled. upload is false just for calls without
    // done, so fail() emits SaveRecord_Finish with code 1 here.
    if (!upload) {
        fail(done, uiText("yhwdl", "用户未登录或者登录状态不对!"));
        return;
    }

    if (!done)
        emit SaveRecord_Doing(record, uiText("scypwjdyd", "上传音频文件到云端..."));
    // The link is empty when the upload failed; the record is submitted all the same.
    record->attr1 = RecordWave::upload(wave.name, wave.wavPath, QsLogging::ErrorLevel);
    QLOG_DEBUG() << "提交录音记录到数据库";
    if (!done)
        emit SaveRecord_Doing(record, uiText("bclyjl", "保存录音记录数据..."));
    submit(done);
}

void AudioRecordBL::submit(const Done& done)
{
    // The replies report against the record held when they arrive.
    QPointer<AudioRecordBL> self(this);
    // The reply can come after this object is gone, so the lambdas hold a QPointer and their own
    // copy of done.
    MainClient::editiorSaveRecord(m_record.get())
        ->success([self, done](const HttpRequest::Response&, const AudioRecordVO&) {
            if (done)
                done(uiText("tijiaocg", "提交成功!"));
            if (self)
                emit self->SaveRecord_Finish(self->m_record.get(), 0, QString());
        })
        ->fail([self, done](const HttpRequest::Response& response, int) {
            QLOG_WARN().noquote() << QStringLiteral("录音记录上传服务器端失败") + response.toString();
            const QString text = uiText("lyjlbcsb", "录音记录保存失败");
            // fail() needs the object for its signal; once that is gone, a callback can still be
            // told directly.
            if (self)
                self->fail(done, text);
            else if (done)
                done(text);
        });
}

// Tells the outcome one way or the other, while a successful submit calls done and emits the
// signal as well. Code 1 marks the failure, 0 the success.
void AudioRecordBL::fail(const Done& done, const QString& text)
{
    if (done)
        done(text);
    else
        emit SaveRecord_Finish(m_record.get(), 1, text);
}
