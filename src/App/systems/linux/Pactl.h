#pragma once

#include <QString>
#include <QStringList>

// The PulseAudio (or PipeWire's pulse server) command-line client.
namespace Pactl {

struct Result
{
    bool started = false; // false: no pactl on this machine
    bool ok = false;      // ran and exited with 0
    QString output;
};

// Runs pactl with the C locale, for at most timeoutMs.
Result run(const QStringList& arguments, int timeoutMs = 3000);

// "Mute: yes" -> 1, "Mute: no" -> 0, anything else -1.
int parseMute(const QString& output);
// The loudest channel of "Volume: front-left: 65536 / 100% / ..." as a scalar
// (65536 is 1.0); negative when the text holds no volume.
double parseVolume(const QString& output);

} // namespace Pactl
