#pragma once

#include <QAudioFormat>

class DeviceContext;
class QAudioInput;
class QObject;

// The steps both microphone sources take to open their input.
namespace MicrophoneInput {

// The pipeline's audio: 16000 Hz, mono, 16-bit signed little-endian PCM.
QAudioFormat pipelineFormat();

// A new input (child of parent) on the device logic's microphone, else the
// system default input, in the pipeline format or, when the microphone does
// not support it, the nearest one; buffer size from /Debug/BufferSize, notify
// interval 80 ms. No microphone: an error toast, and the input is made all the
// same (it will not become active). logName writes the chosen device's name.
QAudioInput* open(DeviceContext* context, QObject* parent, bool logName);

// The warning of a start that left the input inactive; nothing when it is active.
void warnIfInactive(const QAudioInput* input);

} // namespace MicrophoneInput
