/*
 * Turns SBC frames into little-endian PCM with one libsbc decoder kept from frame to frame. Both
 * init and decode mark it primed at the first frame libsbc accepts; until then each rejected input
 * resets it, afterwards a bad packet leaves its state alone.
 */
#include "logic/businessLogic/record/SbcVoiceDecoder.h"

#include <sbc/sbc.h>

std::unique_ptr<IVoiceDecoder> IVoiceDecoder::create()
{
    return std::make_unique<SbcVoiceDecoder>();
}

SbcVoiceDecoder::SbcVoiceDecoder() : m_sbc(std::make_unique<sbc_struct>())
{
    sbc_init(m_sbc.get(), 0);
    m_sbc->endian = SBC_LE;
}

void SbcVoiceDecoder::forgetUnlessPrimed()
{
    if (m_primed)
        return;
    // The reset also puts the byte order back to the library's default, so it has to be set again.
    sbc_reinit(m_sbc.get(), 0);
    m_sbc->endian = SBC_LE;
}

SbcVoiceDecoder::~SbcVoiceDecoder()
{
    sbc_finish(m_sbc.get());
}

unsigned short SbcVoiceDecoder::init(const unsigned char* frame, int length)
{
    if (!frame || length <= 0)
        return 0;
    // sbc_parse reads the header (and checks its CRC) without decoding.
    if (sbc_parse(m_sbc.get(), frame, static_cast<size_t>(length)) > 0) {
        m_primed = true;
        return 1;
    }
    forgetUnlessPrimed();
    return 0;
}

int SbcVoiceDecoder::decode(const unsigned char* frame, int length, unsigned char* out, int capacity)
{
    if (!frame || !out || length <= 0 || capacity <= 0)
        return 0;
    size_t written = 0;
    const ssize_t used = sbc_decode(m_sbc.get(), frame, static_cast<size_t>(length), out,
                                    static_cast<size_t>(capacity), &written);
    if (used <= 0) {
        forgetUnlessPrimed();
        return 0;
    }
    m_primed = true;
    return static_cast<int>(written);
}
