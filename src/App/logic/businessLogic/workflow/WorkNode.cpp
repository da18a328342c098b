/*
 * Links handlers into a tree through which start, stop and messages travel. start() and stop() run
 * the node's own handler first and then go down to the children, whereas handle() stays with its
 * own handler and dispatch() goes to the direct children.
 */
#include "logic/businessLogic/workflow/WorkNode.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <utility>

WorkNode::WorkNode(QString name, QSharedPointer<IWorkHandle> handler)
    : m_name(std::move(name)), m_handler(std::move(handler))
{}

bool WorkNode::start()
{
    // The handler's result is not looked at: the children start either way.
    if (m_handler)
        m_handler->startHandle();
    for (const auto& node : m_next)
        node->start();
    m_runState = Started;
    return true;
}

bool WorkNode::stop()
{
    if (m_handler)
        m_handler->stopHandle();
    for (const auto& node : m_next)
        node->stop();
    m_runState = Stopped;
    return true;
}

QSharedPointer<WorkMessage> WorkNode::handle(QSharedPointer<WorkMessage> message)
{
    return m_handler ? m_handler->messageHandle(std::move(message)) : QSharedPointer<WorkMessage>();
}

void WorkNode::addNext(QSharedPointer<IWorkNode> node)
{
    // Null is refused here because the loops call the children without a check.
    if (!node) {
        const QString message = QStringLiteral("pIWorkNode can not be null");
        QLOG_ERROR() << message;
        LogStat::Helper(4).stream() << message;
        return;
    }
    m_next.push_back(std::move(node));
}

void WorkNode::clearNext()
{
    m_next.clear();
}

bool WorkNode::dispatch(QSharedPointer<WorkMessage> message)
{
    // The children share one message and get it in the order they were added.
    for (const auto& node : m_next)
        node->handle(message);
    return true;
}
