/*
 * Feeds microphone audio into the work flow in push mode: the QAudioInput gets this object as its
 * sink and calls writeData for every block. A block is first tested for silence, then appended to
 * the buffer, then handed to the callback. init has to come before start, because without an input
 * start only opens the sink.
 */
#include "logic/businessLogic/record/AudioRecord.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/MicrophoneInput.h"
#include "logic/businessLogic/record/SourceStopRequest.h"
#include "util/MediaHelper.h"

#include <QAudioInput>

#include <exception>

AudioRecord::AudioRecord(DeviceContext* context)
{
    setContext(context);
}

AudioRecord::~AudioRecord()
{
    delete m_input;
}

void AudioRecord::init()
{
    try {
        delete m_input;
        m_input = MicrophoneInput::open(context(), nullptr, true);
        QObject::connect(m_input, &QAudioInput::stateChanged, [](QAudio::State state) {
            QLOG_DEBUG() << "AudioRecord AudioSource State: " << state;
        });
    } catch (const std::exception& e) {
        QLOG_DEBUG() << "Failed to init AudioRecord device" << e.what();
    } catch (...) {
        QLOG_DEBUG() << "Failed to init AudioRecord device";
    }
}

void AudioRecord::start()
{
    try {
        m_stopRequested = false;
        // The sink must be open before the input starts, since QIODevice refuses writes while
        // closed.
        if (!QIODevice::open(QIODevice::WriteOnly))
            QLOG_TRACE() << "音频IO(AudioFile)打开失败";
        QLOG_INFO() << "开始录制...";
        if (!m_input)
            return;
        m_input->start(this);
        MicrophoneInput::warnIfInactive(m_input);
    } catch (const std::exception& e) {
        QLOG_DEBUG() << "Failed to start AudioRecord device" << e.what();
    } catch (...) {
        QLOG_DEBUG() << "Failed to start AudioRecord device";
    }
}

void AudioRecord::stop()
{
    // The input stops first, so it has no closed sink to write to.
    if (m_input)
        m_input->stop();
    close();
}

void AudioRecord::setCallback(IRecordCallback* callback)
{
    m_callback = callback;
}

qint64 AudioRecord::readData(char*, qint64)
{
    return 0;
}

void AudioRecord::checkForSilence(const char* data, qint64 len)
{
    DeviceContext* ctx = context();
    if (!ctx || !ctx->isFunctionEnabled(false, QStringLiteral("closeflow_by_emptydata")))
        return;
    if (!data) {
        QLOG_WARN() << "Received data is null.";
    } else {
        // A level of 0 or below counts as silence, and so does a null block.
        const int db = MediaHelper::calcDecibel(data, static_cast<unsigned int>(len));
        if (db > 0)
            return;
        QLOG_WARN() << "Received data db is " << db;
    }
    // Silence lasts: one request per start, not one per block.
    if (m_stopRequested)
        return;
    // Set before the request, so a block arriving while it runs can not ask again.
    m_stopRequested = true;
    requestSourceStop(ctx);
}

qint64 AudioRecord::writeData(const char* data, qint64 len)
{
    checkForSilence(data, len);
    // Wraps the caller's memory without a copy; null data becomes an empty block that still
    // reaches the callback.
    QByteArray block = data ? QByteArray::fromRawData(data, static_cast<int>(len)) : QByteArray();
    buffer.append(block);
    if (m_callback)
        m_callback->onData(block);
    return len;
}
