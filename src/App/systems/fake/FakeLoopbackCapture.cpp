/*
 * Plays a capture device from a shared Script. waitForPackets() moves one batch from the script
 * into m_batch, and nextPacket() hands its packets out one by one; fails() lets a chosen step
 * refuse. The mutex covers the script only, so one thread must do all the capturing.
 */
#include "systems/fake/FakeLoopbackCapture.h"

#include <QThread>

#include <utility>

FakeLoopbackCapture::FakeLoopbackCapture(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

bool FakeLoopbackCapture::fails(const QString& step, QString& error)
{
    std::lock_guard<std::mutex> lock(m_script->mutex);
    // Logged before the check below, so a refused open still shows in calls; wait, next and
    // release can fail too but leave no entry.
    if (step == QLatin1String("open") || step == QLatin1String("start") || step == QLatin1String("stop"))
        m_script->calls << step;
    if (m_script->failAt != step)
        return false;
    error = step == QLatin1String("open") ? m_script->openError : step + QStringLiteral(" refused");
    return true;
}

bool FakeLoopbackCapture::open(Format& format, QString& error)
{
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        delay = m_script->openDelayMs;
    }
    // Slept with the mutex free; fails() takes the same mutex, which is not recursive.
    QThread::msleep(static_cast<unsigned long>(delay));
    if (fails(QStringLiteral("open"), error))
        return false;
    std::lock_guard<std::mutex> lock(m_script->mutex);
    format = m_script->format;
    return true;
}

bool FakeLoopbackCapture::start(QString& error)
{
    return !fails(QStringLiteral("start"), error);
}

ILoopbackCapture::WaitResult FakeLoopbackCapture::waitForPackets(int timeoutMs, QString& error)
{
    if (fails(QStringLiteral("wait"), error))
        return Failed;
    // Capped so that a batch added later is soon noticed: a timeout of 200 naps 20 ms, one of 5
    // naps 5.
    int nap = qMin(timeoutMs, 20);
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        if (m_script->held) {
            nap = timeoutMs;
        } else {
            // A batch not yet drained is offered again before another is taken.
            if (m_batch.isEmpty() && !m_script->batches.isEmpty())
                m_batch = m_script->batches.takeFirst();
            if (!m_batch.isEmpty())
                return Ready;
        }
    }
    QThread::msleep(static_cast<unsigned long>(nap));
    return TimedOut;
}

bool FakeLoopbackCapture::nextPacket(Packet& packet, QString& error)
{
    packet = Packet();
    if (fails(QStringLiteral("next"), error))
        return false;
    // Success with the packet left as reset above: the batch is used up.
    if (m_batch.isEmpty())
        return true;
    // Kept in a member because packet.data points into its bytes; they last until the next packet
    // is taken.
    m_current = m_batch.takeFirst();
    m_holding = true;
    const std::lock_guard<std::mutex> lock(m_script->mutex);
    ++m_script->packetsTaken;
    // Bytes per frame: 2 channels of 32 bits make 2 * 32 / 8 = 8, so 3840 bytes are 480 frames.
    const int frameSize = m_script->format.channels * m_script->format.bitsPerSample / 8;
    packet.silent = m_current.data.isEmpty();
    packet.data = packet.silent ? nullptr : m_current.data.constData();
    packet.frames = packet.silent ? m_current.silentFrames : m_current.data.size() / frameSize;
    return true;
}

bool FakeLoopbackCapture::releasePacket(QString& error)
{
    m_holding = false;
    return !fails(QStringLiteral("release"), error);
}

bool FakeLoopbackCapture::stop(QString& error)
{
    return !fails(QStringLiteral("stop"), error);
}

void FakeLoopbackCapture::close()
{
    if (m_closed)
        return;
    m_closed = true;
    std::lock_guard<std::mutex> lock(m_script->mutex);
    m_script->calls << QStringLiteral("close");
}
