#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/IRecordDevice.h"

#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>

class AudioRecord;
class FileDataRecordDevice;
class RowDataRecordDevice;

// The audio source at the head of a device's voice flows: owns the device's
// three sources (voice frames, microphone, test files) and forwards to the one
// selected. Only the selected source has the callback. While it runs, the
// device listener's voice frames reach the frame source whatever is selected.
// Main thread only.
class RecordDeviceAdapter : public QObject, public IRecordDevice, public ContextContainer
{
    Q_OBJECT

public:
    enum DeviceType { AudioType = 0, RawDataType = 1, FileDataType = 2, ErrorType = 3 };
    Q_ENUM(DeviceType)

    // Makes the frame source, the microphone (opened) and the test-file
    // source, and binds itself to the context.
    explicit RecordDeviceAdapter(DeviceContext* context, QObject* parent = nullptr);
    ~RecordDeviceAdapter() override;

    // 0 microphone, 1 voice frames, 2 test files; the callback moves from the
    // old source to the new. Another value throws std::logic_error, and the
    // old source stays current without callback.
    void setRecordDevice(int type);
    void start() override;
    void stop() override;
    // Stored only: it reaches a source at the next setRecordDevice.
    void setCallback(IRecordCallback* callback) override;

    // Null until the first selection.
    IRecordDevice* currentDevice() const { return m_current; }
    IRecordCallback* callback() const { return m_callback; }
    int type() const { return m_type; }
    QSharedPointer<RowDataRecordDevice> rowDataDevice() const { return m_rowData; }
    QSharedPointer<AudioRecord> audioRecord() const { return m_audio; }
    QSharedPointer<FileDataRecordDevice> fileDataDevice() const { return m_file; }

private:
    IRecordDevice* m_current = nullptr;
    IRecordCallback* m_callback = nullptr;
    QSharedPointer<RowDataRecordDevice> m_rowData;
    QSharedPointer<AudioRecord> m_audio;
    QSharedPointer<FileDataRecordDevice> m_file;
    int m_type = ErrorType;
    QMetaObject::Connection m_frames;
};
