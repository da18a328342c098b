/*
 * Owns the three audio sources and routes start, stop and the callback to the selected one. The
 * expected order is setCallback, setRecordDevice, start: before a selection, start and stop reach
 * no source. Device voice frames flow through a listener connection that exists only between start
 * and stop.
 */
#include "logic/businessLogic/record/RecordDeviceAdapter.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "logic/businessLogic/record/AudioRecord.h"
#include "logic/businessLogic/record/FileDataRecordDevice.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"

#include <stdexcept>

RecordDeviceAdapter::RecordDeviceAdapter(DeviceContext* context, QObject* parent) : QObject(parent)
{
    m_rowData = QSharedPointer<RowDataRecordDevice>::create();
    m_audio = QSharedPointer<AudioRecord>::create(context);
    m_audio->init();
    m_file = QSharedPointer<FileDataRecordDevice>::create(context);
    m_file->init();
    setContext(context);
}

RecordDeviceAdapter::~RecordDeviceAdapter()
{
    disconnect(m_frames);
}

void RecordDeviceAdapter::setRecordDevice(int type)
{
    QLOG_DEBUG() << "setRecordDevice type = " << type;
    // The source being left loses its callback, so only the selected one hands blocks on.
    if (m_current)
        m_current->setCallback(nullptr);
    m_type = type;
    switch (type) {
    case AudioType:
        m_current = m_audio.data();
        break;
    case RawDataType:
        m_current = m_rowData.data();
        break;
    case FileDataType:
        m_current = m_file.data();
        break;
    default:
        throw std::logic_error("RecordDevice::setRecordDevice ErrorType");
    }
    m_current->setCallback(m_callback);
}

void RecordDeviceAdapter::start()
{
    // One connection at a time, also when started twice.
    disconnect(m_frames);
    DeviceContext* ctx = context();
    // Connected whichever source is selected; frames go to m_rowData, which has a callback only
    // while it is the selection.
    if (ctx && ctx->listener)
        m_frames = connect(ctx->listener, &IDeviceListener::notifyRowdata, m_rowData.data(),
                           &RowDataRecordDevice::onSbcData);
    if (m_current) {
        // Cleared before the start, so the buffer holds this run's audio only.
        m_current->buffer.clear();
        m_current->start();
    }
}

void RecordDeviceAdapter::stop()
{
    disconnect(m_frames);
    if (m_current)
        m_current->stop();
}

void RecordDeviceAdapter::setCallback(IRecordCallback* callback)
{
    // Only stored here; a source receives it at the next setRecordDevice.
    m_callback = callback;
}
