#pragma once

#include "logic/common/IVoiceOutput.h"

class QEventLoop;
class QMediaPlayer;

// Plays the audio through Qt Multimedia (GStreamer on Linux) on the default
// output device.
class MediaVoiceOutput : public IVoiceOutput
{
public:
    bool play(const QByteArray& audio) override;
    void stop() override;

private:
    QMediaPlayer* m_player = nullptr;
    QEventLoop* m_loop = nullptr;
};
