#pragma once

#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/workflow/WorkNode.h"

// Turns an engine's results into NodeType_Asr messages of one speech node and
// dispatches them to the node's children, synchronously in the engine's
// parsing thread. Owned by the engine; the result is not copied, the engine
// keeps it alive for the call.
class AsrCallbackAdapter : public IAsrCallback
{
public:
    AsrCallbackAdapter(DeviceContext* context, QSharedPointer<AsynWorkNode> node);

    void onResult(IAsrEngine* engine, AsrResult* result) override;

    QSharedPointer<AsynWorkNode> node() const { return m_node; }

private:
    QSharedPointer<AsynWorkNode> m_node;
};
