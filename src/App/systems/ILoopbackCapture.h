#pragma once

#include <QString>

#include <functional>

// Capture of what the computer plays: the default playback device in
// loop-back mode. Samples come as interleaved 32-bit float frames in the
// format open() reports. One object serves one capture; it is used from one
// thread at a time.
class ILoopbackCapture
{
public:
    struct Format
    {
        int channels = 0;
        int sampleRate = 0;
        int bitsPerSample = 32;
    };
    struct Packet
    {
        const char* data = nullptr; // null with a silent packet
        int frames = 0;             // 0: no packet is waiting
        bool silent = false;        // the frames are silence
        bool discontinuity = false; // frames were lost before this packet
    };
    enum WaitResult { Ready, TimedOut, Failed };

    virtual ~ILoopbackCapture() = default;

    // Finds the playback device and prepares the capture; false with the
    // failing step's message in error.
    virtual bool open(Format& format, QString& error) = 0;
    virtual bool start(QString& error) = 0;
    // Waits at most timeoutMs for captured packets.
    virtual WaitResult waitForPackets(int timeoutMs, QString& error) = 0;
    // The oldest waiting packet, valid until releasePacket.
    virtual bool nextPacket(Packet& packet, QString& error) = 0;
    virtual bool releasePacket(QString& error) = 0;
    virtual bool stop(QString& error) = 0;
    // Releases what open acquired; safe after a failed open.
    virtual void close() = 0;
};

// A new capture object: the platform's, or what a test installed.
ILoopbackCapture* createLoopbackCapture();
// Tests: the maker of capture objects from now on; an empty function restores the platform's.
void setLoopbackCaptureFactory(std::function<ILoopbackCapture*()> factory);
// The platform's, chosen by systems/CMakeLists.txt.
ILoopbackCapture* createPlatformLoopbackCapture();
