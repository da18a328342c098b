/*
 * Plays a piece by noting it in the shared record and then blocking in a local event loop until a
 * timer or stop() quits it, with the mutex released meanwhile so that other threads can read the
 * counts.
 */
#include "logic/common/fake/RecordingVoiceOutput.h"

#include <QEventLoop>
#include <QTimer>

int RecordingVoiceOutput::Record::playingNow() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return playing;
}

int RecordingVoiceOutput::Record::stopCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stops;
}

QList<QByteArray> RecordingVoiceOutput::Record::pieces() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return played;
}

bool RecordingVoiceOutput::play(const QByteArray& audio)
{
    int playMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        // Added before the failing check, so a refused piece still shows up in pieces().
        m_record->played << audio;
        if (m_record->failing)
            return false;
        ++m_record->playing;
        playMs = m_record->playMs;
    }
    QEventLoop loop;
    QTimer::singleShot(playMs, &loop, &QEventLoop::quit);
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    std::lock_guard<std::mutex> lock(m_record->mutex);
    --m_record->playing;
    if (m_stopped)
        ++m_record->stops;
    return true;
}

void RecordingVoiceOutput::stop()
{
    if (!m_loop)
        return;
    m_stopped = true;
    m_loop->quit();
}
