#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/IRecordDevice.h"

#include <QIODevice>

class QAudioInput;

// The computer's microphone (the device's own when the system lists it) as a
// work-flow source, for devices that send no voice frames. The input pushes
// its audio into this object, which hands each block on uncopied. On a
// product that enables "closeflow_by_emptydata" digital silence ends the
// running function, once per start.
//
// Main thread only: the input writes in the thread that owns it.
class AudioRecord : public IRecordDevice, public QIODevice, public ContextContainer
{
public:
    explicit AudioRecord(DeviceContext* context);
    ~AudioRecord() override;

    // Opens the input; called once, right after construction.
    void init();
    void start() override;
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    QAudioInput* input() const { return m_input; }

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    // Whether the block ends the flow; the first such block of a start asks
    // for the stop.
    void checkForSilence(const char* data, qint64 len);

    QAudioInput* m_input = nullptr;
    IRecordCallback* m_callback = nullptr;
    bool m_stopRequested = false;
};
