#pragma once

#include "systems/ILoopbackCapture.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>

// The mix format of a capture, as it crosses from the worker to the source.
struct WaveFormat
{
    int channels = 0;
    int sampleRate = 0;
};
Q_DECLARE_METATYPE(WaveFormat)

// The capture worker of the loop-back source, living in a thread of its own:
// it collects what the playback device plays and hands a copy over every
// hundred packets (about a second), and what is left when the capture ends.
// One service serves one capture and ends its thread when stopped.
class SpeakService : public QObject
{
    Q_OBJECT

public:
    static constexpr int BufferBytes = 8388608;
    static constexpr int PacketsPerBlock = 100;
    static constexpr int WaitMs = 2000;

    SpeakService();
    ~SpeakService() override;

    // One loop-back capture runs at a time in the whole program; the source
    // clears this to end the capture loop.
    static std::atomic<bool>& running();

signals:
    void initReady(WaveFormat format);
    void resultReady(QByteArray msg);
    void finished();

public slots:
    void init();
    void onCapture();
    void onStopCapture();
    void unInit();

private:
    // Appends the packet's frames that fit, as zeros when it is silent.
    void collect(const ILoopbackCapture::Packet& packet);
    // Takes the waiting packets into the buffer; false (logged) on a failure.
    bool takePackets(int& packets);

    std::unique_ptr<ILoopbackCapture> m_capture;
    bool m_ready = false;
    int m_frameSize = 0;
    QByteArray m_buffer;
    int m_fill = 0;
    bool m_released = false;
};
