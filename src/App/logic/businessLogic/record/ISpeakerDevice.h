#pragma once

class ISpeakerCallback;

// A source of what the computer plays (loop-back audio), the twin of the
// microphone sources: it hands 16 kHz mono s16le blocks to one callback.
class ISpeakerDevice
{
public:
    virtual ~ISpeakerDevice() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Not owned; while it is null no block is handed on.
    virtual void setCallback(ISpeakerCallback* callback) = 0;
};
