/*
 * Captures the sound being played in one pass: init opens the capture and announces its format,
 * onCapture loops until the shared running flag is cleared, and onStopCapture stops the capture
 * and releases everything. Packets gather in one preallocated buffer and leave as copies. Because
 * onCapture occupies its thread, a stop queued to that thread runs only after the loop has ended.
 */
#include "logic/businessLogic/record/SpeakService.h"

#include "QsLog.h"

#include <cstdio>
#include <cstring>

SpeakService::SpeakService() : m_buffer(BufferBytes, Qt::Uninitialized)
{
    QLOG_DEBUG() << "SpeakService::SpeakService";
}

SpeakService::~SpeakService()
{
    // Still set only when unInit has not run, since unInit closes and drops the capture itself.
    if (m_capture)
        m_capture->close();
}

std::atomic<bool>& SpeakService::running()
{
    static std::atomic<bool> flag{false};
    return flag;
}

void SpeakService::init()
{
    QLOG_DEBUG() << "SpeakService::doWork()";
    m_capture.reset(createLoopbackCapture());
    ILoopbackCapture::Format format;
    QString error;
    if (!m_capture->open(format, error)) {
        QLOG_DEBUG().noquote() << error;
        // Nothing to capture: release at once and end the thread.
        unInit();
        return;
    }
    QLOG_DEBUG() << "编码格式为IEEE浮点";
    // Bytes of one sample across the channels: 2 channels of 32 bits give 2 * 32 / 8 = 8.
    const int blockAlign = format.channels * format.bitsPerSample / 8;
    QLOG_DEBUG().nospace() << "wFormatTag      : " << 3;
    QLOG_DEBUG().nospace() << "nChannels       : " << format.channels;
    QLOG_DEBUG().nospace() << "nSamplesPerSec  : " << format.sampleRate;
    QLOG_DEBUG().nospace() << "nAvgBytesPerSec : " << format.sampleRate * blockAlign;
    QLOG_DEBUG().nospace() << "nBlockAlign     : " << blockAlign;
    QLOG_DEBUG().nospace() << "wBitsPerSample  : " << format.bitsPerSample;
    m_frameSize = blockAlign;
    QLOG_DEBUG().nospace() << "nFrameSize           : " << m_frameSize << " Bytes";
    QLOG_DEBUG().nospace() << "hnsRequestedDuration : " << 10000000 << " REFERENCE_TIME time units. 即(" << 1000
                           << "ms)";
    QLOG_DEBUG().nospace() << "AudioSpeaker : " << "SpeakService::init" << " is ok!";
    m_ready = m_frameSize > 0;
    if (m_ready)
        emit initReady(WaveFormat{format.channels, format.sampleRate});
}

void SpeakService::collect(const ILoopbackCapture::Packet& packet)
{
    // Room is counted in whole frames, so m_fill stays a multiple of the frame size and no sample
    // is split. With 8-byte frames an empty buffer takes 1048576 frames; what exceeds the room is
    // left out.
    const int room = (BufferBytes - m_fill) / m_frameSize;
    const int bytes = qMin(packet.frames, room) * m_frameSize;
    if (packet.silent || !packet.data)
        std::memset(m_buffer.data() + m_fill, 0, static_cast<size_t>(bytes));
    else
        std::memcpy(m_buffer.data() + m_fill, packet.data, static_cast<size_t>(bytes));
    m_fill += bytes;
}

bool SpeakService::takePackets(int& packets)
{
    QString error;
    ILoopbackCapture::Packet packet;
    if (!m_capture->nextPacket(packet, error)) {
        QLOG_DEBUG().noquote() << "GetBuffer 失败" << error;
        return false;
    }
    // A packet of zero frames means nothing is waiting. Each packet is copied before it is
    // released, and released before the next is asked for.
    while (packet.frames != 0) {
        ++packets;
        if (packet.silent)
            std::fputs("AUDCLNT_BUFFERFLAGS_SILENT \n", stdout);
        if (packet.discontinuity)
            std::printf("%06d # AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY \n", packets);
        collect(packet);
        if (!m_capture->releasePacket(error)) {
            QLOG_DEBUG().noquote() << "releasebuffer error" << error;
            return false;
        }
        if (packets == PacketsPerBlock) {
            // This constructor makes a deep copy, so the buffer can be refilled from the start
            // while a receiver in another thread still holds the block. The count belongs to the
            // caller and survives between waits: 60 packets from one wake and 40 from the next
            // make one block.
            emit resultReady(QByteArray(m_buffer.constData(), m_fill));
            m_fill = 0;
            packets = 0;
        }
        if (!m_capture->nextPacket(packet, error)) {
            QLOG_DEBUG().noquote() << "GetNextPacketSize error" << error;
            return false;
        }
    }
    return true;
}

void SpeakService::onCapture()
{
    QString error;
    // Testing m_ready first also protects the pointer, which is null once unInit has run.
    if (!m_ready || !m_capture->start(error)) {
        QLOG_DEBUG().noquote() << "Start recording. error" << error;
        return;
    }
    QLOG_DEBUG() << "nAudio Capture begin...";
    m_fill = 0;
    int packets = 0;
    bool failed = false;
    // The source sets the flag when it starts, so a stop that comes before
    // this slot runs is not lost.
    while (running().load()) {
        // The running flag is looked at once per wait, so a stop takes effect when the current
        // wait returns. A result that is neither Failed nor Ready just leads to the next look.
        const ILoopbackCapture::WaitResult result = m_capture->waitForPackets(WaitMs, error);
        QLOG_DEBUG().nospace() << "WaitForMultipleObjects " << static_cast<int>(result);
        if (result == ILoopbackCapture::Failed) {
            QLOG_DEBUG().noquote() << "WaitForMultipleObjects error" << error;
            failed = true;
            break;
        }
        if (result == ILoopbackCapture::Ready && !takePackets(packets)) {
            failed = true;
            break;
        }
    }
    // The packets still waiting at the stop and what came after the last
    // whole block are the other party's last words: they go on too, before
    // the service finishes. After a failure, what was collected still goes.
    if (!failed)
        takePackets(packets);
    if (m_fill > 0)
        emit resultReady(QByteArray(m_buffer.constData(), m_fill));
    m_fill = 0;
}

void SpeakService::onStopCapture()
{
    QString error;
    const bool stopped = m_ready && m_capture->stop(error);
    QLOG_DEBUG() << "nAudio Capture Done.";
    if (!stopped)
        QLOG_DEBUG().noquote() << "stop error" << error;
    // Done even when stopping failed or the capture was never ready, so finished is emitted either
    // way.
    unInit();
}

void SpeakService::unInit()
{
    // Both a failed init and a later stop come here; the flag keeps finished from being emitted
    // twice.
    if (m_released)
        return;
    m_released = true;
    m_ready = false;
    if (m_capture) {
        m_capture->close();
        m_capture.reset();
    }
    m_buffer = QByteArray();
    QLOG_DEBUG() << "QTread SpeakService will terminate.";
    emit finished();
}
