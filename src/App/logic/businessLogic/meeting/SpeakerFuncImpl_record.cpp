// The meeting's end step: transcript file, stereo WAV, upload and record.
#include "logic/businessLogic/meeting/SpeakerFuncImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "form/WebMainWindow.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "logic/businessLogic/meeting/ChatImp.h"
#include "logic/businessLogic/record/AudioSpeaker.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/recording/RecordWave.h"
#include "logic/client/MainClientV2.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"
#include "util/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

// Local time, not UTC. The format is read as Latin-1, so it should stay plain ASCII.
QString now(const char* format)
{
    return QDateTime::currentDateTime().toString(QString::fromLatin1(format));
}

// The record folder's month folder, made when missing.
QString monthFolder()
{
    const QString folder = Configurations::instance().defaultRecordPath + QStringLiteral("/") + now("yyyy-MM");
    AppHelper::makeDir(folder);
    return folder;
}

QString macText()
{
    // A colon is not allowed in a Windows file name, and this text becomes part of the
    // transcript's name.
    return AppHelper::macAddress().remove(QLatin1Char(':'));
}

void infoToast(const QString& key, const QString& text)
{
    Toast::instance()->show(Toast::Info, LangHelper::getUIString(key, text), 2000);
}

} // namespace

// Meant to run as the last stage of stopFlow, when the capture has ended or its wait has run out,
// since it takes the audio buffers as they are at that moment. The transcript is written even
// without usable audio, but the upload needs a WAV with a duration of at least one second.
void SpeakerFuncImpl::finishChat()
{
    hideSubtitles();
    QString json;
    writeTranscript(json);
    QByteArray mic;
    // Without an adapter or a current device the microphone side stays empty, and mixToWav then
    // puts the playback on both channels.
    if (m_recordAdapter && m_recordAdapter->currentDevice())
        mic = m_recordAdapter->currentDevice()->buffer;
    const QByteArray loopBack = m_audioSpeaker ? m_audioSpeaker->buffer : QByteArray();
    QString wavPath;
    if (mixToWav(mic, loopBack, wavPath))
        uploadChat(json, wavPath);
}

bool SpeakerFuncImpl::writeTranscript(QString& json)
{
    const QString path = monthFolder() + QStringLiteral("/%1_%2.json").arg(macText(), now("yyyyMMddhhmmss"));
    // The other party's entries go in first, so after the stable sort they stand before the user's
    // entries of the same time.
    QVector<ChatInfo> list = m_othersChat->chatInfos();
    const int others = list.size();
    const QVector<ChatInfo> mine = m_meChat->chatInfos();
    list += mine;
    QLOG_DEBUG().nospace() << "speaker len: " << others << " record len: " << mine.size()
                           << " all len: " << list.size();
    // Entries of the same second keep the order they were read in.
    std::stable_sort(list.begin(), list.end(),
                     [](const ChatInfo& a, const ChatInfo& b) { return a.time < b.time; });

    QJsonArray array;
    for (const ChatInfo& info : list)
        array.append(QJsonObject{{"role", info.role}, {"text", info.text}, {"time", info.time}, {"tran", info.tran}});
    json = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));

    // The file gets a closing line end that json does not have. A failed write is only logged:
    // json is already filled, so the upload still carries the text.
    if (SafeFile::write(path, json.toUtf8() + '\n', QIODevice::Text))
        QLOG_DEBUG().noquote() << path + " written successfully.";
    else
        QLOG_DEBUG().noquote() << " Failed to open file " + path + " for writing.";
    return true;
}

bool SpeakerFuncImpl::mixToWav(const QByteArray& mic, const QByteArray& loopBack, QString& wavPath)
{
    // Samples are 16 bit, so a trailing odd byte is left out. With 6 bytes of microphone and 10 of
    // playback the counts are 3 and 5, giving 5 frames of 4 bytes, 20 in all; frames 3 and 4 carry
    // the playback on both sides.
    const int micCount = mic.size() / 2;
    const int loopCount = loopBack.size() / 2;
    const int frameCount = std::max(micCount, loopCount);
    QByteArray frames(frameCount * 4, '\0');
    auto* out = reinterpret_cast<qint16*>(frames.data());
    for (int i = 0; i < frameCount; ++i) {
        qint16 left = 0;
        qint16 right = 0;
        // Copied bytewise, as the buffers are plain byte arrays and need not be aligned for 16-bit
        // reads.
        if (i < micCount)
            std::memcpy(&left, mic.constData() + 2 * i, 2);
        if (i < loopCount)
            std::memcpy(&right, loopBack.constData() + 2 * i, 2);
        // When one side has run out, the other is heard on both channels.
        if (i >= micCount)
            left = right;
        if (i >= loopCount)
            right = left;
        // Interleaved as WAV expects: left is the microphone, right the playback.
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }

    // The raw dump and the WAV share one stamp.
    const RecordWave::Target target = RecordWave::target(QLatin1Char('_'));
    const QString stamp = target.time.toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString rawFolder = AppHelper::appDir() + QStringLiteral("/record/rawdata");
    AppHelper::makeDir(rawFolder);
    const QString rawPath = rawFolder + QStringLiteral("/") + stamp + QStringLiteral(".pcm");
    // The conversion below reads this file, so without it there is no WAV either.
    if (!SafeFile::write(rawPath, frames)) {
        QLOG_WARN() << "Fail to write raw file for testing";
        return false;
    }
    QLOG_DEBUG().noquote() << rawPath + " mix witten : " + QString::number(frames.size());

    wavPath = target.wavPath;
    // Must match the frames built above: two channels of 16 bits. The rate of 16000 is not checked
    // against the buffers; both sides have to deliver it, or the recording plays at the wrong
    // speed.
    WavHeader header;
    header.channels = 2;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    if (!MediaHelper::pcmToWav(&header, rawPath, wavPath)) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        infoToast(QStringLiteral("scypwjsb"), QStringLiteral("生成音频文件失败"));
        return false;
    }
    // Whole seconds, rounded down, from the header after the conversion. This format has 16000 * 2
    // * 2 = 64000 bytes a second, so 160000 bytes give 2, and anything below 64000 gives 0 and is
    // refused. The value stays in the member for uploadChat.
    duration = header.byteRate > 0 ? static_cast<int>(header.dataSize / header.byteRate) : 0;
    if (duration <= 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        infoToast(QStringLiteral("lyscwl"), QStringLiteral("录音时长为0, 录音记录无效"));
        return false;
    }
    return true;
}

void SpeakerFuncImpl::uploadChat(QString content, QString wavPath)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
    const QString name = wavPath.mid(wavPath.lastIndexOf(QLatin1Char('/')) + 1);
    QMap<QString, QVariant> record;
    record.insert(QStringLiteral("recordTime"), now("yyyy-MM-dd hh:mm:ss"));
    record.insert(QStringLiteral("content"), content);
    record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    record.insert(QStringLiteral("filename"), name);
    record.insert(QStringLiteral("filepath"), name);
    record.insert(QStringLiteral("duration"), QString::number(duration));
    record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    QLOG_DEBUG().noquote() << "Wav filePath : " + wavPath + "name : " + name;

    // The audio goes first, because the record carries its link in attr1.
    const QString link = RecordWave::upload(name, wavPath, QsLogging::WarnLevel);
    record.insert(QStringLiteral("attr1"), link);
    QLOG_DEBUG() << "提交录音记录到数据库";

    // The answers can arrive after the controller is gone. The handlers therefore hold this
    // guarded pointer instead of this, and do nothing once it is null.
    QPointer<SpeakerFuncImpl> self(this);
    MainClientV2::uploadRecord(record, context())
        ->success([self](const HttpRequest::Response& response, const AudioRecordVO& stored) {
            if (self)
                self->onUploadSucceeded(response, stored);
        })
        ->fail([self](const HttpRequest::Response& response, int code) {
            if (self)
                self->onUploadFailed(response, code);
        });
}

void SpeakerFuncImpl::onRecordDone(QString message, QString)
{
    Toast::instance()->show(Toast::Info, message, 2000);
    // The recording list is refreshed only if the main widget really is a WebMainWindow; otherwise
    // the toast is all that happens.
    if (auto* window = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWidget()))
        window->updateAssistantRecording();
}

void SpeakerFuncImpl::onUploadSucceeded(const HttpRequest::Response&, const AudioRecordVO&)
{
    onRecordDone(LangHelper::getUIString(QStringLiteral("tijiaocg"), QStringLiteral("提交成功!")), QString());
}

void SpeakerFuncImpl::onUploadFailed(const HttpRequest::Response& response, int)
{
    // The four values are put in by one arg call, so a percent sign followed by a digit in the
    // server's text is not taken for a placeholder.
    QLOG_WARN().noquote() << QStringLiteral("录音记录上传服务器端失败")
            + QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
                  .arg(QString::number(response.status), response.msg, response.rc, response.data);
    infoToast(QStringLiteral("lyjlbcsb"), QStringLiteral("录音记录保存失败"));
}
