/*
 * Passes a recognition result on to the children of a speech node. The message lives on the heap,
 * but its payload still points to the engine's result, so handlers must copy what they keep.
 */
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"

#include <utility>

AsrCallbackAdapter::AsrCallbackAdapter(DeviceContext* context, QSharedPointer<AsynWorkNode> node)
    : m_node(std::move(node))
{
    setContext(context);
}

void AsrCallbackAdapter::onResult(IAsrEngine* engine, AsrResult* result)
{
    Q_UNUSED(engine)
    const QSharedPointer<AsynWorkNode> node = m_node.toStrongRef();
    if (!node)
        return;
    auto message = QSharedPointer<WorkMessage>::create(context());
    message->type = NodeType_Asr;
    message->payload = result;
    node->dispatch(message);
}
