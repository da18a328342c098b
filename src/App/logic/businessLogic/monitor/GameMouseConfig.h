#pragma once

#include <array>

// The gaming mouse's configuration as decoded from its 64-byte report.
struct GameMouseConfig
{
    static constexpr int ReportSize = 64;
    static constexpr int ZoneCount = 7;

    int rptRateIx = -1;
    int sleepTmrIx = -1;
    int dpiIx = -1;
    int idleIx = -1;
    bool lightingOn = false;
    bool sleepEnabled = false;
    // Bit i set: button i has an assignment of its own.
    int customKeyMask = -1;
    // The DPI levels offered for switching.
    int dpiMask = -1;
    int lightingEffect = -1;
    // Bits 4-7 of each zone byte hold the lighting speed.
    std::array<int, ZoneCount> lightingZones{};

    // Decodes a configuration report of ReportSize bytes.
    static GameMouseConfig fromReport(const unsigned char* report);
};
