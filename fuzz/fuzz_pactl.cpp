// What the sound server's command-line client prints (decoded as UTF-8, as it
// is read): the mute state and the volume of a capture source.
#include "FuzzSupport.h"

#include "systems/linux/Pactl.h"

#include <cmath>

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(Fuzz::bytes(data, size));
    const int mute = Pactl::parseMute(output);
    FUZZ_CHECK(mute >= -1 && mute <= 1);
    const double volume = Pactl::parseVolume(output);
    FUZZ_CHECK(!std::isnan(volume) && (volume == -1.0 || volume >= 0.0));
    return 0;
}
