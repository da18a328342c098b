#pragma once

#include "logic/businessLogic/workflow/WorkMessage.h"

#include <QSharedPointer>

// The job of one work-flow node: start, stop, and one message at a time.
// Handlers check the message type first (WorkMessage::isType), ignore null
// messages and return an empty message; the node forwards nothing it returns.
class IWorkHandle
{
public:
    virtual ~IWorkHandle() = default;
    virtual bool startHandle() = 0;
    virtual bool stopHandle() = 0;
    virtual QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) = 0;
};
