/*
 * Both calls go straight to the loop-back source and report success even when the source is null;
 * an incoming message is answered with a null one.
 */
#include "logic/businessLogic/record/SpeakerWorkHandler.h"

#include "QsLog.h"
#include "logic/businessLogic/record/ISpeakerDevice.h"

bool SpeakerWorkHandler::startHandle()
{
    QLOG_DEBUG() << "[Workflow] SpeakerWorkHandler::startHandle()";
    if (m_device)
        m_device->start();
    return true;
}

bool SpeakerWorkHandler::stopHandle()
{
    if (m_device)
        m_device->stop();
    return true;
}

QSharedPointer<WorkMessage> SpeakerWorkHandler::messageHandle(QSharedPointer<WorkMessage>)
{
    return {};
}
