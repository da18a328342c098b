#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/IWorkNode.h"

#include <QSharedPointer>
#include <QString>

#include <list>

// A node wrapping one handler, with the nodes after it. start and stop walk the
// subtree depth-first, parents before children, siblings in insertion order;
// dispatch hands a message to each next node synchronously. Messages never move
// on their own: a producer holding a node calls its dispatch.
//
// Built and changed in the main thread while the flow is not running; dispatch
// runs in the producer's thread. No lock.
class WorkNode : public IWorkNode
{
public:
    enum RunState { Started = 0, Stopped = 1, Created = 2 };

    WorkNode(QString name, QSharedPointer<IWorkHandle> handler);

    bool start() override;
    bool stop() override;
    // The handler's answer; the node forwards nothing.
    QSharedPointer<WorkMessage> handle(QSharedPointer<WorkMessage> message) override;

    // Appends the node (a node added twice gets everything twice); a null node
    // is refused with an error report.
    void addNext(QSharedPointer<IWorkNode> node);
    // Releases the next nodes; one held elsewhere lives on.
    void clearNext();
    // The message to every next node in insertion order; always true.
    bool dispatch(QSharedPointer<WorkMessage> message);

    int runState() const { return m_runState; }
    QSharedPointer<IWorkHandle> handler() const { return m_handler; }
    QString name() const { return m_name; }

private:
    const QString m_name;
    int m_runState = Created;
    QSharedPointer<IWorkHandle> m_handler;
    std::list<QSharedPointer<IWorkNode>> m_next;
};

// The node of audio-source roots and speech nodes. It runs synchronously, just
// like WorkNode; the name is the one the flows use.
class AsynWorkNode : public WorkNode
{
public:
    using WorkNode::WorkNode;
};

using AsynWorkNodePointer = QSharedPointer<AsynWorkNode>;
