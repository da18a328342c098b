#pragma once

#include "logic/common/IVoiceOutput.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <mutex>

class QEventLoop;

// A voice output for tests: it records every piece it is given and "plays"
// it for a set time in its local event loop, or until stopped.
class RecordingVoiceOutput : public IVoiceOutput
{
public:
    // What all outputs of one factory saw; shared across threads.
    struct Record
    {
        mutable std::mutex mutex;
        QList<QByteArray> played; // every piece handed to play(), in order
        int stops = 0;            // pieces ended by stop()
        int playing = 0;          // pieces playing now
        int playMs = 0;           // how long a piece plays
        bool failing = false;     // play() refuses every piece

        int playingNow() const;
        int stopCount() const;
        QList<QByteArray> pieces() const;
    };

    explicit RecordingVoiceOutput(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    bool play(const QByteArray& audio) override;
    void stop() override;

private:
    std::shared_ptr<Record> m_record;
    QEventLoop* m_loop = nullptr;
    bool m_stopped = false;
};
