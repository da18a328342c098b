#include "logic/businessLogic/record/RowDataRecordDevice.h"

#include "QsLog.h"
#include "logic/businessLogic/record/IRecordCallback.h"

#include <utility>

RowDataRecordDevice::RowDataRecordDevice(std::unique_ptr<IVoiceDecoder> decoder, QObject* parent)
    : QObject(parent), m_decoder(std::move(decoder))
{}

RowDataRecordDevice::~RowDataRecordDevice() = default;

void RowDataRecordDevice::start()
{
    m_fill = 0;
    QLOG_INFO() << "RowDataRecordDevice::start()";
}

void RowDataRecordDevice::stop()
{
    if (m_fill > 0)
        flush();
    QLOG_INFO() << "RowDataRecordDevice::stop()";
}

void RowDataRecordDevice::setCallback(IRecordCallback* callback)
{
    m_callback = callback;
}

void RowDataRecordDevice::onSbcData(QByteArray msg)
{
    const auto* frame = reinterpret_cast<const unsigned char*>(msg.constData());
    if (m_ready == 0)
        m_ready = m_decoder->init(frame, msg.size());
    // A flush follows as soon as a block is full, so at least half the area is free.
    const int decoded = m_decoder->decode(frame, msg.size(), m_pcm + m_fill, AreaSize - m_fill);
    if (decoded <= 0) {
        QLOG_WARN() << "Voice packet without a whole frame dropped:" << msg.size() << "bytes"
                    << msg.left(4).toHex();
        return;
    }
    m_fill += decoded;
    if (m_fill >= BlockSize)
        flush();
}

void RowDataRecordDevice::flush()
{
    QByteArray block = QByteArray::fromRawData(reinterpret_cast<const char*>(m_pcm), m_fill);
    // Emptied before the hand-over, so a stop made from inside the callback
    // does not deliver the block twice.
    m_fill = 0;
    buffer.append(block);
    if (m_callback)
        m_callback->onData(block);
}
