/*
 * Turns captured playback audio into pipeline PCM across two threads. init builds a worker with
 * its own thread and wires both directions by signals; start and stop steer it through the shared
 * running flag plus a signal each. The worker reports its format to onInit and its blocks to
 * onResult, which converts them, appends them to the buffer and calls the callback. init has to
 * precede each start, and the format has to arrive before the first block, or that block converts
 * to nothing.
 */
#include "logic/businessLogic/record/AudioSpeaker.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "logic/businessLogic/record/ISpeakerCallback.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

AudioSpeaker::AudioSpeaker(DeviceContext* context)
{
    setContext(context);
}

namespace {
// The capture thread hands its format over.
const bool waveFormatRegistered = (ThreadSync::registerMetaType<WaveFormat>("WaveFormat"), true);
} // namespace

AudioSpeaker::~AudioSpeaker()
{
    // A capture still running ends with its owner; the worker then releases
    // itself and its thread.
    if (m_service) {
        SpeakService::running().store(false);
        emit stopCapture();
    }
}

void AudioSpeaker::init()
{
    auto* service = new SpeakService;
    auto* thread = new QThread;
    service->moveToThread(thread);
    connect(service, &SpeakService::finished, thread, &QThread::quit);
    // The thread's end, not the capture's, releases both objects: finished makes the thread quit,
    // and only then are worker and thread deleted.
    connect(thread, &QThread::finished, service, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(service, &SpeakService::initReady, this, &AudioSpeaker::onInit);
    connect(service, &SpeakService::resultReady, this, &AudioSpeaker::onResult);
    // Queued behind the worker's last block; an older worker's end leaves a
    // newer capture alone.
    const int generation = ++m_generation;
    m_capturing = true;
    connect(service, &SpeakService::finished, this, [this, generation] {
        if (generation != m_generation)
            return;
        m_capturing = false;
        emit captureEnded();
    });
    connect(this, &AudioSpeaker::startCapture, service, &SpeakService::onCapture);
    connect(this, &AudioSpeaker::stopCapture, service, &SpeakService::onStopCapture);
    m_service = service;
    m_thread = thread;
    thread->start(QThread::InheritPriority);
    // Queued, so the worker's init runs in its own thread once that thread's event loop is up.
    QMetaObject::invokeMethod(service, "init", Qt::QueuedConnection);
}

void AudioSpeaker::start()
{
    QLOG_DEBUG() << "AudioSpeaker start";
    buffer.clear();
    // Raised before the signal, so the worker already finds it set when onCapture begins.
    SpeakService::running().store(true);
    emit startCapture();
}

void AudioSpeaker::stop()
{
    QLOG_DEBUG() << "AudioSpeaker stop";
    // The flag reaches a worker that is busy in its loop; a queued signal would wait until the
    // loop is left.
    SpeakService::running().store(false);
    // The worker leaves its loop within one wait; the main thread goes on
    // meanwhile.
    QEventLoop loop;
    // During these 500 ms queued blocks are still delivered, so onResult and the callback can run
    // inside stop.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    emit stopCapture();
}

void AudioSpeaker::setCallback(ISpeakerCallback* callback)
{
    m_callback = callback;
}

void AudioSpeaker::onInit(WaveFormat format)
{
    m_channels = format.channels;
    m_sampleRate = format.sampleRate;
    QLOG_DEBUG().nospace() << "fomat " << m_channels << " " << m_sampleRate;
}

QByteArray AudioSpeaker::convert(const QByteArray& block, int channels, int sampleRate)
{
    if (channels <= 0 || sampleRate <= 0)
        return {};
    const long samples = block.size() / 4;
    // Example: 7680 bytes of 48000 Hz stereo are 1920 floats, or 960 frames; they give 640 output
    // floats, or 320 frames, and so 640 bytes of mono PCM.
    const long outSamples = static_cast<long>(std::floor(samples * 16000.0 / sampleRate));
    if (outSamples / channels == 0)
        return {};
    std::vector<float> in(static_cast<size_t>(samples));
    std::memcpy(in.data(), block.constData(), in.size() * sizeof(float));
    // Zero-filled, so whatever the resampler leaves unwritten, also after an error, comes out as
    // silence and the block keeps its length.
    std::vector<float> out(static_cast<size_t>(outSamples), 0.0f);

    SRC_DATA data;
    std::memset(&data, 0, sizeof data);
    data.data_in = in.data();
    data.data_out = out.data();
    data.input_frames = samples / channels;
    data.output_frames = outSamples / channels;
    data.src_ratio = 16000.0 / sampleRate;
    // Each block is resampled on its own; no filter state carries over to the next one.
    if (src_simple(&data, SRC_SINC_BEST_QUALITY, channels) != 0)
        std::fputs("samplerate error\n", stdout);

    // Down-mix: the mean of the channels of each frame.
    const long frames = outSamples / channels;
    QByteArray pcm(static_cast<int>(frames * 2), Qt::Uninitialized);
    auto* target = reinterpret_cast<qint16*>(pcm.data());
    for (long i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += out[static_cast<size_t>(i * channels + c)];
        const double s = sum / channels * 32767;
        // Limited before the cast, as a double outside the qint16 range has no defined result.
        // Stereo 0.5 and 0.25 average to 0.375, which gives 12287.
        target[i] = static_cast<qint16>(std::trunc(qBound(-32768.0, s, 32767.0)));
    }
    return pcm;
}

void AudioSpeaker::onResult(QByteArray data)
{
    QLOG_DEBUG() << "SavePcmData";
    QByteArray pcm = convert(data, m_channels, m_sampleRate);
    buffer.append(pcm);
    if (m_callback)
        m_callback->onData(pcm);
}
