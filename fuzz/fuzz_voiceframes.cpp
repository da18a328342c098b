// A device's voice packets through the SBC decoder as the voice source uses
// it: each packet in a buffer of its own length, decoded into an area of the
// size given, so a read past the packet or a write past the area is a finding;
// then the same packets through the voice source, whose blocks hold what the
// decoder gave.
//
// Input: packets, each a length byte, an area-size byte (times 4) and its bytes.
#include "FuzzSupport.h"

#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/IVoiceDecoder.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <memory>

FUZZ_INIT()

namespace {

class Collect : public IRecordCallback
{
public:
    void onData(QByteArray& data) override { all += QByteArray(data.constData(), data.size()); }
    QByteArray all;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QList<QByteArray> packets;
    QByteArray decoded;
    const std::unique_ptr<IVoiceDecoder> decoder = IVoiceDecoder::create();
    unsigned short ready = 0;
    // No frame gives more PCM than this: 16 blocks of 8 subbands, two channels.
    constexpr int kLargestFrame = 16 * 8 * 2 * 2;
    bool roomy = true;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        const int capacity = data[at + 1] * 4;
        const std::unique_ptr<unsigned char[]> packet(new unsigned char[std::max<size_t>(length, 1)]);
        std::memcpy(packet.get(), data + at + 2, length);
        packets << Fuzz::bytes(data + at + 2, length);
        at += 2 + length;

        if (ready == 0)
            ready = decoder->init(packet.get(), static_cast<int>(length));
        const std::unique_ptr<unsigned char[]> area(new unsigned char[std::max(capacity, 1)]);
        const int written = decoder->decode(packet.get(), static_cast<int>(length), area.get(), capacity);
        FUZZ_CHECK(written >= 0 && written <= capacity);
        roomy = roomy && capacity >= kLargestFrame;
        decoded += QByteArray(reinterpret_cast<const char*>(area.get()), written);
    }

    // The voice source decodes into an area at least half free: the same PCM
    // as above when no area there was too small for a frame.
    RowDataRecordDevice source;
    Collect collect;
    source.setCallback(&collect);
    source.start();
    for (const QByteArray& packet : packets)
        source.onSbcData(packet);
    source.stop();
    FUZZ_CHECK(source.buffer == collect.all);
    FUZZ_CHECK(collect.all.size() % 2 == 0);
    if (roomy)
        FUZZ_CHECK(collect.all == decoded);
    return 0;
}
