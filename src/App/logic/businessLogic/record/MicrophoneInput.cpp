/*
 * Builds the QAudioInput both microphone sources use. open picks the device, falls back to its
 * nearest format where needed, and returns an input that is configured but not started; the caller
 * starts it and then calls warnIfInactive.
 */
#include "logic/businessLogic/record/MicrophoneInput.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "qui/control/Toast.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>

namespace MicrophoneInput {

// One second is 32000 bytes, so 80 ms of audio are 2560 bytes.
QAudioFormat pipelineFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

QAudioInput* open(DeviceContext* context, QObject* parent, bool logName)
{
    const int bufferSize = Configurations::instance().bufferSize;
    QAudioFormat format = pipelineFormat();

    const QAudioDeviceInfo info =
        context && context->logic ? context->logic->getAudioDevice() : QAudioDeviceInfo::defaultInputDevice();
    if (logName)
        QLOG_TRACE() << "Used QAudioDeviceInfo is: " << info.deviceName();
    if (info.isNull()) {
        Toast::instance()->show(
            Toast::Error, QCoreApplication::translate("TUI", "获取麦克风失败, 请检查麦克风是否连入!"), 2000);
    }
    // After the fallback the input may deliver another rate, channel count or sample type than the
    // pipeline's; nothing is converted here.
    if (!info.isFormatSupported(format)) {
        QLOG_WARN() << "Default format not supported, trying to use the nearest.";
        format = info.nearestFormat(format);
    }

    auto* input = new QAudioInput(info, format, parent);
    // Set before the input starts, as QAudioInput takes a buffer size only until then.
    input->setBufferSize(bufferSize);
    input->setNotifyInterval(80);
    return input;
}

void warnIfInactive(const QAudioInput* input)
{
    if (input->state() != QAudio::ActiveState)
        QLOG_WARN() << "音源没有打开，状态: " << input->state() << "; 可能是麦没有打开!!!";
}

} // namespace MicrophoneInput
