#pragma once

#include "logic/businessLogic/record/IRecordDevice.h"
#include "logic/businessLogic/record/IVoiceDecoder.h"

#include <QObject>

#include <memory>

// The source of devices that send their voice as SBC frames in their reports
// (HID reports, BLE notifications): each frame is decoded into a fixed PCM
// area and every 1024 bytes go to the callback as one block, uncopied; stop
// hands on what is left. Frames arrive through onSbcData, in the main thread.
class RowDataRecordDevice : public QObject, public IRecordDevice
{
    Q_OBJECT

public:
    static constexpr int BlockSize = 1024;
    static constexpr int AreaSize = 2048;

    explicit RowDataRecordDevice(std::unique_ptr<IVoiceDecoder> decoder = IVoiceDecoder::create(),
                                 QObject* parent = nullptr);
    ~RowDataRecordDevice() override;

    void start() override;
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    // Non-zero once the decoder reported ready; never reset.
    unsigned short decoderReady() const { return m_ready; }

public slots:
    // One frame: decoded with its own length; a packet that holds no whole
    // frame is dropped with a warning.
    void onSbcData(QByteArray msg);

private:
    void flush();

    std::unique_ptr<IVoiceDecoder> m_decoder;
    unsigned short m_ready = 0;
    int m_fill = 0;
    IRecordCallback* m_callback = nullptr;
    alignas(8) unsigned char m_pcm[AreaSize] = {};
};
