/*
 * Measures the level of 16-bit PCM blocks and wraps a raw PCM file in a WAV header. For pcmToWav()
 * the caller sets channels, sampleRate and bitsPerSample; the sizes and rates are computed here,
 * then the data is copied in small pieces. A file that cannot be opened, or an empty one, just
 * returns false; other failures are also logged as errors and sent to the statistics.
 */
#include "util/MediaHelper.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdlib>
#include <cstring>

WavHeader::WavHeader()
{
    std::memcpy(chunkId, "RIFF", 4);
    std::memcpy(format, "WAVE", 4);
    std::memcpy(fmtChunkId, "fmt ", 4);
    std::memcpy(dataChunkId, "data", 4);
}

MediaHelper& MediaHelper::instance()
{
    static MediaHelper helper;
    return helper;
}

int MediaHelper::calcDecibel(const char* data, unsigned int byteCount)
{
    // An odd last byte is ignored.
    const unsigned int n = byteCount / 2;
    if (n == 0 || !data)
        return 0;
    double sum = 0;
    for (unsigned int i = 0; i < n; ++i) {
        int16_t sample;
        // Copied, not cast, because data need not be aligned for int16_t.
        std::memcpy(&sample, data + 2 * i, sizeof sample);
        // Widened to int first: the absolute value of -32768 does not fit in 16 bits.
        sum += std::abs(static_cast<int>(sample));
    }
    const double mean = sum / n;
    // A mean of 1000 gives 60. Zero is kept out because its logarithm is minus infinity, which has
    // no int value.
    if (mean > 0)
        return static_cast<int>(20.0 * std::log10(mean));
    return 0;
}

namespace {

void reportFailure(const QString& pcmPath, const QString& wavPath, const QString& reason)
{
    QLOG_ERROR() << "转成Wav出错: "
                 << ": pcm file - " << pcmPath << "; wave file - " << wavPath << reason;
    LogStat::Helper(4).stream() << "转成Wav出错: "
                                << ": pcm file - " << pcmPath << "; wave file - " << wavPath;
}

} // namespace

bool MediaHelper::pcmToWav(WavHeader* header, const QString& pcmPath, const QString& wavPath)
{
    // blockAlign comes first, as byteRate is built on it: 16-bit stereo at 44100 Hz gives 4, then
    // 176400.
    header->blockAlign = static_cast<uint16_t>(header->bitsPerSample * header->channels / 8);
    header->byteRate = header->blockAlign * header->sampleRate;

    try {
        QFile pcm(pcmPath);
        if (!pcm.open(QIODevice::ReadOnly)) {
            QLOG_TRACE() << "文件打开失败" << pcmPath;
            return false;
        }
        // The header holds 32-bit sizes, the RIFF size 36 bytes more than the
        // data: a longer recording cannot be told in it.
        constexpr qint64 kMaxDataSize = qint64(UINT32_MAX) - 36;
        if (pcm.size() > kMaxDataSize) {
            reportFailure(pcmPath, wavPath,
                          QStringLiteral("%1 bytes of PCM do not fit a WAV header").arg(pcm.size()));
            return false;
        }
        header->dataSize = static_cast<uint32_t>(pcm.size());
        // 36 is the 44-byte header less its first 8 bytes, the tag and this size field, which the
        // RIFF size leaves out: 1000 data bytes give 1036.
        header->riffSize = header->dataSize + 36;
        // Tested before the output is opened, so an empty recording leaves an existing WAV alone.
        if (pcm.size() == 0)
            return false;

        // Written aside and renamed at commit: a failed write leaves no partial WAV.
        QSaveFile wav(wavPath);
        // Unbuffered, so commit() cannot miss a failure of a final flush.
        if (!wav.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            QLOG_TRACE() << "文件打开失败" << wavPath;
            return false;
        }
        bool ok =
            wav.write(reinterpret_cast<const char*>(header), sizeof(WavHeader)) == qint64(sizeof(WavHeader));
        char buffer[1024];
        while (ok) {
            // A negative count is a read error and fails the conversion; zero is the end of the
            // file and leaves ok true.
            const qint64 n = pcm.read(buffer, sizeof buffer);
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            ok = wav.write(buffer, n) == n;
        }
        if (!ok) {
            // Read before cancelWriting(), which replaces the error text with its own.
            const QString reason = wav.errorString();
            wav.cancelWriting();
            wav.commit(); // only removes the temporary file
            reportFailure(pcmPath, wavPath, reason);
            return false;
        }
        if (!wav.commit()) {
            reportFailure(pcmPath, wavPath, wav.errorString());
            return false;
        }
        return true;
    } catch (...) {
        reportFailure(pcmPath, wavPath, QString());
        return false;
    }
}
