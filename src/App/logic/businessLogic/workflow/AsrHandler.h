#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QSharedPointer>

class IAsrEngine;

// The handler of a flow's speech node: start and stop drive the engine, and
// every audio message goes to its sendData (buffering while the engine
// connects is the engine's job). The engine is shared with whoever made it.
class AsrHandler : public IWorkHandle
{
public:
    explicit AsrHandler(QSharedPointer<IAsrEngine> engine);

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;

    QSharedPointer<IAsrEngine> engine() const { return m_engine; }

private:
    QSharedPointer<IAsrEngine> m_engine;
};
