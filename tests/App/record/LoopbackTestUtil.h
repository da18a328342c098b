/*
 * Records the blocks given to a speaker callback and measures 16-bit PCM by sign changes and by
 * its largest sample, so sound can be checked by pitch and loudness.
 */
#pragma once

#include "logic/businessLogic/record/ISpeakerCallback.h"

#include <QByteArray>
#include <QList>

#include <cmath>
#include <cstring>

namespace LoopbackTest {

// Keeps a copy of every block it is handed.
class SpeakerRecorder : public ISpeakerCallback
{
public:
    void onData(QByteArray& data) override { blocks << QByteArray(data.constData(), data.size()); }
    QByteArray all() const
    {
        QByteArray joined;
        for (const QByteArray& block : blocks)
            joined += block;
        return joined;
    }
    QList<QByteArray> blocks;
};

// Sign changes per second of 16 kHz s16le mono: twice a sine's frequency.
inline double crossingsPerSecond(const QByteArray& pcm)
{
    const int n = pcm.size() / 2;
    int crossings = 0;
    qint16 previous = 0;
    for (int i = 0; i < n; ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        // The first sample has no predecessor to compare with. Zero counts as positive, so
        // touching zero from above is no crossing.
        if (i > 0 && ((previous < 0) != (sample < 0)))
            ++crossings;
        previous = sample;
    }
    return n > 0 ? crossings * 16000.0 / n : 0;
}

inline int peak(const QByteArray& pcm)
{
    int loudest = 0;
    for (int i = 0; i + 1 < pcm.size(); i += 2) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + i, 2);
        // Widening to int first lets -32768 give 32768, which a qint16 cannot hold.
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    return loudest;
}

} // namespace LoopbackTest
