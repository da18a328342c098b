/*
 * A write-only audio sink that copies each block to a temporary PCM file and to an optional
 * callback. start opens both the device and the file, under a generated name if none was set; stop
 * closes both but keeps the file object, so fileName still gives the path afterwards.
 */
#include "logic/businessLogic/record/AudioFile.h"

#include "QsLog.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QFile>

#include <utility>

AudioFile::AudioFile() = default;

AudioFile::~AudioFile()
{
    if (isOpen())
        close();
    releaseFile();
}

void AudioFile::releaseFile()
{
    if (!m_file)
        return;
    if (m_file->isOpen())
        m_file->close();
    delete m_file;
    m_file = nullptr;
}

void AudioFile::setFileName(QString name)
{
    // The recording logic passes a bare name, so this compares it with a full
    // path: a repeated name builds a new file all the same.
    if (m_file && name == m_file->fileName())
        return;
    releaseFile();
    // The name "a1" becomes record/temp/a1.pcm below the program's directory.
    m_file = new QFile(AppHelper::appDir() + QStringLiteral("/record/temp") + QLatin1Char('/') +
                       QStringLiteral("%1.pcm").arg(name, 0, QLatin1Char(' ')));
}

void AudioFile::setDataCallback(DataCallback callback)
{
    m_callback = std::move(callback);
}

void AudioFile::start()
{
    if (!QIODevice::open(QIODevice::WriteOnly)) {
        QLOG_TRACE() << "音频IO(AudioFile)打开失败";
        Toast::instance()->show(
            Toast::Error,
            QCoreApplication::translate("TUI", "创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!"),
            2000);
    }
    if (!m_file)
        setFileName(AppHelper::createUuid());
    // Truncate discards the earlier recording when start is called again with the same file.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        QLOG_TRACE() << "pcm缓存文件" << m_file->fileName() << "打开失败";
    QLOG_DEBUG() << "start:  open file:" << m_file->fileName();
}

void AudioFile::stop()
{
    close();
    if (m_file && m_file->isOpen())
        m_file->close();
}

QString AudioFile::fileName() const
{
    return m_file ? m_file->fileName() : QString();
}

qint64 AudioFile::readData(char*, qint64)
{
    return 0;
}

qint64 AudioFile::writeData(const char* data, qint64 len)
{
    // The callback gets the data even when the file is not open, and the full length is returned
    // either way, so a failed file write does not stop the audio source.
    if (m_file && m_file->isOpen())
        m_file->write(data, len);
    if (m_callback)
        m_callback(data, len);
    return len;
}
