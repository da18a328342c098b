#pragma once

#include <QString>

#include <cstdint>

#pragma pack(push, 1)
// The 44-byte RIFF/WAVE header, written byte for byte (little-endian host).
struct WavHeader
{
    WavHeader();

    char chunkId[4];
    uint32_t riffSize = 0;
    char format[4];
    char fmtChunkId[4];
    uint32_t fmtChunkSize = 16;
    uint16_t audioFormat = 1;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    char dataChunkId[4];
    uint32_t dataSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WavHeader) == 44, "WAV header must be 44 bytes");

class MediaHelper
{
public:
    static MediaHelper& instance();

    // Level of a block of 16-bit PCM in decibels: 20*log10(mean |sample|),
    // truncated; 0 for silence or fewer than two bytes.
    static int calcDecibel(const char* data, unsigned int byteCount);

    // Writes header + PCM to wavPath, filling the header's derived fields. False
    // when a file can't be opened, the PCM is empty or too long for the header's
    // 32-bit sizes (more than 4 GiB - 36 bytes), or any write fails; the WAV file
    // then does not exist (or keeps its former content).
    static bool pcmToWav(WavHeader* header, const QString& pcmPath, const QString& wavPath);
};
