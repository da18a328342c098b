/*
 * Drives a FileAudioInput as a record source. Each notify tick reads one block and passes it to
 * the callback, while the reader's idle state, meaning the file's end, asks for the running
 * function to stop. init must run first; without a reader, start and stop do nothing to the
 * source.
 */
#include "logic/businessLogic/record/FileDataRecordDevice.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/record/FileAudioInput.h"
#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/SourceStopRequest.h"

FileDataRecordDevice::FileDataRecordDevice(DeviceContext* context, QObject* parent) : QObject(parent)
{
    setContext(context);
}

FileDataRecordDevice::~FileDataRecordDevice() = default;

void FileDataRecordDevice::init()
{
    delete m_input;
    m_input = new FileAudioInput(this);
    m_input->setBufferSize(Configurations::instance().bufferSize);
    m_input->setNotifyInterval(80);
    // Direct, so the handler runs inside the reader's read call, before that call returns its
    // bytes.
    connect(m_input, &FileAudioInput::stateChanged, this, &FileDataRecordDevice::onStateChanged,
            Qt::DirectConnection);
    connect(m_input, &FileAudioInput::notify, this, &FileDataRecordDevice::onNotify);
}

void FileDataRecordDevice::start()
{
    QLOG_INFO() << "开始读取录音文件...";
    if (m_input)
        m_input->start();
}

void FileDataRecordDevice::stop()
{
    if (m_input)
        m_input->stop();
}

void FileDataRecordDevice::setCallback(IRecordCallback* callback)
{
    m_callback = callback;
}

void FileDataRecordDevice::onFileData(QByteArray& msg)
{
    if (m_callback)
        m_callback->onData(msg);
}

void FileDataRecordDevice::onNotify()
{
    // The read that reaches the end makes the stop request before these last
    // bytes are handed on.
    QByteArray data = m_input->read(BlockSize);
    // With a missing or empty file the first tick reads nothing: the stop request is made, but no
    // block is handed on.
    if (!data.isEmpty())
        onFileData(data);
}

void FileDataRecordDevice::onStateChanged(QAudio::State state)
{
    QLOG_DEBUG() << "FileAudioRecord AudioSource State: " << state;
    // A stop from outside reports StoppedState and ends here, so only a finished file makes a
    // request.
    if (state != QAudio::IdleState)
        return;
    requestSourceStop(context());
    Configurations::instance().audioFileDone = true;
}
