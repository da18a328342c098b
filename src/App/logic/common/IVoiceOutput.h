#pragma once

#include <QByteArray>

// Plays one piece of fetched speech audio (the bytes of a WAV or MP3 file) on
// the calling thread. One object per piece.
class IVoiceOutput
{
public:
    virtual ~IVoiceOutput() = default;

    // Blocks in a local event loop of the calling thread until the audio has
    // played to its end or stop() ended it: true then; false when the audio
    // cannot be played.
    virtual bool play(const QByteArray& audio) = 0;
    // Ends a running play() early. Called on the playing thread, from inside
    // play()'s event loop; nothing when nothing plays.
    virtual void stop() = 0;
};
