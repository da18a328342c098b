/*
 * Starting and stopping here only pass on to the audio source; a null source is allowed and still
 * counts as success, and a message handed in yields a null result.
 */
#include "logic/businessLogic/record/RecordWorkHandler.h"

#include "QsLog.h"
#include "logic/businessLogic/record/IRecordDevice.h"

RecordWorkHandler::RecordWorkHandler(IRecordDevice* device) : m_device(device) {}

bool RecordWorkHandler::startHandle()
{
    QLOG_DEBUG() << "[Workflow] RecordAdapter::startHandle()";
    if (m_device)
        m_device->start();
    return true;
}

bool RecordWorkHandler::stopHandle()
{
    if (m_device)
        m_device->stop();
    return true;
}

QSharedPointer<WorkMessage> RecordWorkHandler::messageHandle(QSharedPointer<WorkMessage>)
{
    return {};
}
