/*
 * Connects a flow's speech node to its recognition engine. Audio goes in through messageHandle(),
 * which returns nothing; results leave by the engine's callback instead. Without an engine, start
 * and stop still succeed and audio is dropped.
 */
#include "logic/businessLogic/workflow/AsrHandler.h"

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QByteArray>

#include <utility>

AsrHandler::AsrHandler(QSharedPointer<IAsrEngine> engine) : m_engine(std::move(engine)) {}

bool AsrHandler::startHandle()
{
    if (m_engine)
        m_engine->start();
    return true;
}

bool AsrHandler::stopHandle()
{
    if (m_engine)
        m_engine->stop();
    return true;
}

QSharedPointer<WorkMessage> AsrHandler::messageHandle(QSharedPointer<WorkMessage> message)
{
    if (!message || !message->isType(NodeType_Device) || !message->payload || !m_engine)
        return {};
    m_engine->sendData(*static_cast<const QByteArray*>(message->payload));
    return {};
}
