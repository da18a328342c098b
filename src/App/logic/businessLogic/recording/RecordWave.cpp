/*
 * Names, writes and uploads the WAV file of a finished recording. The steps build on each other:
 * target() creates the folder and the paths, convert() fills the file there and measures it, and
 * upload() reads it back and returns its link. They share no state, so the caller carries the
 * results from one to the next.
 */
#include "logic/businessLogic/recording/RecordWave.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/common/OssCloudHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"

#include <QFile>

namespace {

void report(QsLogging::Level level, const QString& message)
{
    QLOG_AT(level).noquote() << message;
    LogStat::Helper(4).stream() << message;
}

} // namespace

RecordWave::Target RecordWave::target(QChar separator, const QDateTime& now)
{
    Target t;
    t.time = now;
    // Folder and file name come from the same moment, so they cannot fall into different months
    // around midnight.
    const QString folder = QStringLiteral("/%1").arg(now.toString(QStringLiteral("yyyy-MM")));
    const QString recordPath = Configurations::instance().defaultRecordPath;
    AppHelper::makeDir(recordPath + folder);
    t.name = AppHelper::macAddress().remove(QLatin1Char(':')) + separator +
             now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".wav");
    t.relativePath = folder + QLatin1Char('/') + t.name;
    t.wavPath = recordPath + t.relativePath;
    return t;
}

bool RecordWave::convert(const QString& pcmPath, const QString& wavPath, int* seconds)
{
    // Raw PCM does not describe itself, so the format is stated here and must match what was
    // recorded. At 16000 samples of 2 bytes, a second takes 32000 bytes: 80000 bytes count as 2
    // seconds, 31999 as 0.
    WavHeader header;
    header.channels = 1;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    *seconds = 0;
    if (!MediaHelper::pcmToWav(&header, pcmPath, wavPath)) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        return false;
    }
    *seconds = header.byteRate > 0 ? static_cast<int>(header.dataSize / header.byteRate) : 0;
    return true;
}

QString RecordWave::upload(const QString& name, const QString& wavPath, QsLogging::Level level)
{
    QFile wav(wavPath);
    if (!wav.exists()) {
        report(level, QStringLiteral("上传云端时, Wave文件不存在 : ") + wavPath);
        return QString();
    }
    if (!wav.open(QIODevice::ReadOnly)) {
        report(level, QStringLiteral("上传云端时, Wave文件打开无效 : ") + wavPath);
        return QString();
    }
    // The whole file is read into memory for the upload.
    const QString link = OssCloudHelper::uploadData(name, wav.readAll());
    wav.close();
    QLOG_DEBUG().noquote() << "生成oss Url : " + link;
    if (link.isEmpty())
        report(level, QStringLiteral("上传云端失败。") + wavPath);
    return link;
}
