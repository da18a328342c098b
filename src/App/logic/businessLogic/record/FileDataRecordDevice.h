#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/IRecordDevice.h"

#include <QAudio>
#include <QObject>

class FileAudioInput;

// The developer's test files as a work-flow source: 1024 bytes every 80 ms
// (0.4 times real time). A file played to its end ends the running function
// as a key release would and marks the test pass done. Its buffer stays empty.
class FileDataRecordDevice : public QObject, public IRecordDevice, public ContextContainer
{
    Q_OBJECT

public:
    static constexpr int BlockSize = 1024;

    explicit FileDataRecordDevice(DeviceContext* context, QObject* parent = nullptr);
    ~FileDataRecordDevice() override;

    // Makes the reader; called once, right after construction.
    void init();
    void start() override;
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    FileAudioInput* input() const { return m_input; }

public slots:
    // Hands the bytes to the callback; nothing connects to it.
    void onFileData(QByteArray& msg);

private slots:
    void onNotify();
    void onStateChanged(QAudio::State state);

private:
    FileAudioInput* m_input = nullptr;
    IRecordCallback* m_callback = nullptr;
};
