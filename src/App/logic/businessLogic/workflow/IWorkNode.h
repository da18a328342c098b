#pragma once

#include "logic/businessLogic/workflow/WorkMessage.h"

#include <QSharedPointer>

// One node of a work flow. Nodes are always owned through a QSharedPointer made
// from the concrete type, which deletes through that type; so the interface
// declares no destructor.
class IWorkNode
{
public:
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual QSharedPointer<WorkMessage> handle(QSharedPointer<WorkMessage> message) = 0;
};
