#pragma once

#include <QMap>
#include <QString>

// The one-key check of what voice functions need: the audio service, the
// microphone (permission, format, mute) and the network with the backend's
// clock. Without an item map a check stops at its first failure and returns
// false; with one it records every step (text -> passed) and goes on. A
// failing step writes the area (1 microphone, 2 network) and the failure
// (see errorText); passing steps leave both alone. Main thread only.
namespace SelfCheck {

enum Area { Microphone = 1, Network = 2 };
enum Failure {
    NoNetwork = 1,
    ServerError = 2,
    ClockDiffers = 3,
    MicMuted = 4,
    MicFormat = 5,
    NoMic = 6,
    NoMicPermission = 7,
    AudioServiceOff = 8
};

// The largest clock difference from the backend that passes, in seconds.
constexpr int MaxClockSkewSecs = 120;
// How long the backend may take to answer.
constexpr int RequestTimeoutMs = 5000;

bool microphoneCheck(int& deviceCode, int& deviceError, QMap<QString, bool>* items = nullptr);
bool networkCheck(int& deviceCode, int& deviceError, QMap<QString, bool>* items = nullptr);
// The UI text of a failure; empty for any other value.
QString errorText(int deviceError);
// {"deviceCode","deviceError","desc"} as compact JSON.
QString failureJson(int deviceCode, int deviceError);

} // namespace SelfCheck
