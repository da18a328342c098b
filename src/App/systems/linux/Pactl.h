#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

// The PulseAudio (or PipeWire's pulse server) command-line client.
namespace Pactl {

struct Result
{
    bool started = false;  // false: no pactl on this machine
    bool ok = false;       // ran and exited with 0
    bool timedOut = false; // the server did not answer in time (or was not asked)
    QString output;
};

// What the sound-server checks may wait for pactl, together.
constexpr int CheckMs = 3000;

// One sound-server check: the questions it asks share one deadline. A server
// that lets a question run out of time is taken as not answering by the checks
// that start within CheckMs after: they ask it nothing and fail at once. So
// the checks a caller makes in a row wait CheckMs at most, together.
class Check
{
public:
    Check();
    // Runs pactl with the C locale within what is left of the check's time.
    Result run(const QStringList& arguments);

private:
    QString m_server;
    QDeadlineTimer m_deadline;
};

// "Mute: yes" -> 1, "Mute: no" -> 0, anything else -1.
int parseMute(const QString& output);
// The loudest channel of "Volume: front-left: 65536 / 100% / ..." as a scalar
// (65536 is 1.0); negative when the text holds no volume.
double parseVolume(const QString& output);

} // namespace Pactl
