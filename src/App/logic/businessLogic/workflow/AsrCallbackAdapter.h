#pragma once

#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/workflow/WorkNode.h"

// Turns an engine's results into NodeType_Asr messages of one speech node and
// dispatches them to the node's children, synchronously in the engine's
// parsing thread. Owned by the engine; the result is not copied, the engine
// keeps it alive for the call.
//
// The node is held weakly: the node owns its handler, which shares the
// engine, which owns this adapter, so a strong hold here would keep the four
// alive for ever once their owner let them go. The flow's root keeps the node.
class AsrCallbackAdapter : public IAsrCallback
{
public:
    AsrCallbackAdapter(DeviceContext* context, QSharedPointer<AsynWorkNode> node);

    void onResult(IAsrEngine* engine, AsrResult* result) override;

    // Null once the flow let the node go.
    QSharedPointer<AsynWorkNode> node() const { return m_node.toStrongRef(); }

private:
    QWeakPointer<AsynWorkNode> m_node;
};
