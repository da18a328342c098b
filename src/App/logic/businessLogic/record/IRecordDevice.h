#pragma once

#include <QByteArray>

class IRecordCallback;

// An audio source of a work flow (microphone, device voice frames, test
// files): the record node starts and stops it, and it hands its PCM blocks
// (16 kHz mono s16le) to one callback.
class IRecordDevice
{
public:
    virtual ~IRecordDevice() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Not owned; while it is null no block is handed on.
    virtual void setCallback(IRecordCallback* callback) = 0;

    // What the source delivered since the adapter last started it; the
    // microphone and device-frame sources append every block, with or
    // without a callback. The meeting assistant copies it at a meeting's end.
    QByteArray buffer;
};
