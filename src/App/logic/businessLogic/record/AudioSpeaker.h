#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/ISpeakerDevice.h"
#include "logic/businessLogic/record/SpeakService.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QThread;

// What the computer plays as a work-flow source: a capture worker in its own
// thread collects the playback device's audio, and this object (main thread)
// turns each block into 16 kHz mono s16le for its callback.
class AudioSpeaker : public QObject, public ISpeakerDevice, public ContextContainer
{
    Q_OBJECT

public:
    explicit AudioSpeaker(DeviceContext* context);
    ~AudioSpeaker() override;

    // Prepares one capture: a new worker in a new thread. Each capture needs its own.
    void init();
    void start() override;
    void stop() override;
    void setCallback(ISpeakerCallback* callback) override;

    // Everything converted since the last start: the other side of a meeting.
    QByteArray buffer;

    // From init until the worker's end reached this thread: blocks may still come.
    bool capturing() const { return m_capturing; }

    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }

    // One captured block of interleaved float frames at the capture's rate,
    // as 16 kHz mono s16le.
    static QByteArray convert(const QByteArray& block, int channels, int sampleRate);

signals:
    void startCapture();
    void stopCapture();
    // The worker ended; every block it collected was handed over before.
    void captureEnded();

public slots:
    void onInit(WaveFormat format);
    void onResult(QByteArray data);

private:
    ISpeakerCallback* m_callback = nullptr;
    QPointer<SpeakService> m_service;
    QPointer<QThread> m_thread;
    int m_channels = 0;
    int m_sampleRate = 0;
    bool m_capturing = false;
    int m_generation = 0;
};
