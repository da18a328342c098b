#pragma once

#include "logic/businessLogic/record/IVoiceDecoder.h"

#include <memory>

struct sbc_struct;

// Frames of the low-complexity subband codec (A2DP SBC) through libsbc, which
// reads each frame's header: any bitpool, block and subband count decodes,
// and the PCM comes out little-endian.
class SbcVoiceDecoder : public IVoiceDecoder
{
public:
    SbcVoiceDecoder();
    ~SbcVoiceDecoder() override;
    SbcVoiceDecoder(const SbcVoiceDecoder&) = delete;
    SbcVoiceDecoder& operator=(const SbcVoiceDecoder&) = delete;

    // Ready when the bytes begin with a frame header libsbc accepts.
    unsigned short init(const unsigned char* frame, int length) override;
    int decode(const unsigned char* frame, int length, unsigned char* out, int capacity) override;

private:
    // libsbc sets its decoder up from the first bytes it is given, even when
    // they are no frame; until a frame has been read it starts afresh.
    void forgetUnlessPrimed();

    std::unique_ptr<sbc_struct> m_sbc;
    bool m_primed = false;
};
