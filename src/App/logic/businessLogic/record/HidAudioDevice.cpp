/*
 * Couples a microphone input with an AudioFile sink: the input writes each block into the file
 * object, whose data callback re-emits it as handleData. init creates both and must precede
 * startRecord, which otherwise only warns. Input state changes are passed on as
 * deviceStateChanged.
 */
#include "logic/businessLogic/record/HidAudioDevice.h"

#include "QsLog.h"
#include "logic/businessLogic/record/AudioFile.h"
#include "logic/businessLogic/record/MicrophoneInput.h"

#include <QAudioInput>

HidAudioDevice::HidAudioDevice(DeviceContext* context, QObject* parent) : IAudioDevice(parent)
{
    setContext(context);
}

HidAudioDevice::~HidAudioDevice()
{
    release();
}

void HidAudioDevice::release()
{
    if (m_input) {
        // The input goes before the file, because it holds the file object as its sink while
        // recording.
        m_input->stop();
        delete m_input;
        m_input = nullptr;
    }
    if (m_file) {
        m_file->stop();
        delete m_file;
        m_file = nullptr;
    }
}

void HidAudioDevice::init()
{
    release();
    m_input = MicrophoneInput::open(context(), nullptr, false);
    connect(m_input, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
        QLOG_DEBUG() << "HidDevice AudioSource" << state;
        emit deviceStateChanged(QStringLiteral("HidAudioDevice"), QStringLiteral("QAudio::State"),
                                QVariant(static_cast<int>(state)));
    });
    m_file = new AudioFile;
    // The pointer is passed on uncopied, so a receiver must use the bytes during the emit.
    m_file->setDataCallback([this](const char* data, qint64 len) { emit handleData(data, len); });
}

void HidAudioDevice::startRecord(QString fileName)
{
    if (!m_input || !m_file) {
        QLOG_WARN() << "HidAudioDevice::startRecord before init";
        return;
    }
    // The name comes first because start opens the file; the sink must be open before the input
    // writes to it.
    m_file->setFileName(fileName);
    m_file->start();
    QLOG_INFO() << "开始录制...";
    m_input->start(m_file);
    MicrophoneInput::warnIfInactive(m_input);
}

void HidAudioDevice::stopRecord()
{
    if (m_input)
        m_input->stop();
    if (m_file)
        m_file->stop();
}

QString HidAudioDevice::pcmFilePath()
{
    if (!m_file) {
        QLOG_WARN() << "获取pcm音频文件失败, 没有IO设备-audioFile";
        return QString();
    }
    return m_file->fileName();
}
