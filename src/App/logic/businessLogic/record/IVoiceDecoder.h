#pragma once

#include <memory>

// The decoder of a device's compressed voice frames.
class IVoiceDecoder
{
public:
    virtual ~IVoiceDecoder() = default;

    // Readies the decoder from a frame of length bytes: non-zero once it can
    // decode. Asked again with later frames for as long as it answers 0.
    virtual unsigned short init(const unsigned char* frame, int length) = 0;
    // Decodes the one frame at the start of the length bytes into out, which
    // holds capacity bytes; the PCM bytes written, 0 when the bytes hold no
    // whole frame. Reads nothing past length, writes nothing past capacity.
    virtual int decode(const unsigned char* frame, int length, unsigned char* out, int capacity) = 0;

    // The decoder the device-frame source uses.
    static std::unique_ptr<IVoiceDecoder> create();
};
