#pragma once

#include "logic/businessLogic/record/IAudioDevice.h"

class AudioFile;
class DeviceContext;
class QAudioInput;

// A connected device's microphone for recordings: the input records into the
// PCM cache file, whose every block is also emitted as handleData. Made by the
// device factory for each device; opened when the recording logic attaches.
// Main thread only.
class HidAudioDevice : public IAudioDevice
{
    Q_OBJECT

public:
    explicit HidAudioDevice(DeviceContext* context, QObject* parent = nullptr);
    ~HidAudioDevice() override;

    // Opens the input and makes the cache file; a repeated call stops and
    // releases the earlier ones first.
    void init() override;
    void startRecord(QString fileName) override;
    void stopRecord() override;
    // The cache file's full path; "" (with a warning) before init.
    QString pcmFilePath() override;

    QAudioInput* input() const { return m_input; }

private:
    void release();

    QAudioInput* m_input = nullptr;
    AudioFile* m_file = nullptr;
};
