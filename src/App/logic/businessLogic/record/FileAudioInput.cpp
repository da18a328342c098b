/*
 * Plays test files as if they were a live input: start loads one file into a memory buffer and
 * runs a timer, whose notify signal tells the owner to call read. State changes are emitted
 * synchronously from start, read and stop. The shared index advances only in read, when the buffer
 * runs out.
 */
#include "logic/businessLogic/record/FileAudioInput.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>

namespace {

// Shared by every test-file source; main thread only.
int g_fileIndex = 0;

} // namespace

FileAudioInput::FileAudioInput(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &FileAudioInput::notify);
}

int FileAudioInput::fileIndex()
{
    return g_fileIndex;
}

void FileAudioInput::setFileIndex(int index)
{
    g_fileIndex = index;
}

QString FileAudioInput::nextFileName()
{
    const QDir folder(AppHelper::appDir() + QStringLiteral("/testdata"));
    const QStringList entries = folder.entryList({QStringLiteral("*.pcm")}, QDir::AllEntries, QDir::Unsorted);
    // Wraps around: with three files, index 3 becomes 0. An empty folder resets the index too.
    if (g_fileIndex >= entries.size())
        g_fileIndex = 0;
    if (entries.isEmpty()) {
        QLOG_WARN() << "No test audio file (*.pcm) in" << folder.path();
        return QString();
    }
    return folder.filePath(entries.at(g_fileIndex));
}

void FileAudioInput::start()
{
    Configurations::instance().audioFileDone = false;
    // QBuffer accepts new data only while closed, so a restart in mid-file has to close it first.
    m_buffer.close();
    const QString path = nextFileName();
    QByteArray data;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        else
            QLOG_WARN() << "Test audio file can not be opened:" << path;
    }
    m_buffer.setData(data);
    m_buffer.open(QIODevice::ReadOnly);
    emit stateChanged(QAudio::ActiveState);
    m_timer->start(m_interval);
}

QByteArray FileAudioInput::read(qint64 n)
{
    if (!m_buffer.isOpen())
        return QByteArray();
    const QByteArray data = m_buffer.read(n);
    // Tested after the read: with reads of 1024, a 2500-byte file ends on the third, which returns
    // 452 bytes. An empty buffer ends on the first.
    if (m_buffer.atEnd()) {
        ++g_fileIndex;
        // Closed first, so a read from the handler below finds nothing more.
        m_buffer.close();
        emit stateChanged(QAudio::IdleState);
        m_timer->stop();
    }
    return data;
}

void FileAudioInput::stop()
{
    m_buffer.close();
    emit stateChanged(QAudio::StoppedState);
    m_timer->stop();
}

void FileAudioInput::setNotifyInterval(int ms)
{
    m_interval = ms;
}

void FileAudioInput::setBufferSize(int bytes)
{
    // The contents sized here last only until start loads a file over them.
    if (!m_buffer.isOpen())
        m_buffer.buffer().resize(qMax(0, bytes));
}
