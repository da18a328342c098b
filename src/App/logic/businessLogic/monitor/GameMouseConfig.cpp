/*
 * Unpacks the bit fields of bytes 6 and 7 and copies the others whole: byte 6 = 0x6D gives
 * rptRateIx 1, sleepTmrIx 3 and dpiIx 3.
 */
#include "logic/businessLogic/monitor/GameMouseConfig.h"

#include <cstddef>

GameMouseConfig GameMouseConfig::fromReport(const unsigned char* b)
{
    GameMouseConfig c;
    c.rptRateIx = b[6] & 0x03;
    c.sleepTmrIx = (b[6] >> 2) & 0x07;
    c.dpiIx = (b[6] >> 5) & 0x07;
    c.idleIx = b[7] & 0x03;
    c.lightingOn = (b[7] & 0x04) != 0;
    c.sleepEnabled = (b[7] & 0x08) != 0;
    c.customKeyMask = b[8];
    c.dpiMask = b[26];
    c.lightingEffect = b[27];
    for (int i = 0; i < ZoneCount; ++i)
        c.lightingZones[static_cast<std::size_t>(i)] = b[32 + i];
    return c;
}
