/*
 * Each block is measured first, so the status gets its level before the node passes the block on;
 * without a status or node that half is skipped.
 */
#include "logic/businessLogic/record/SpeakerCallback.h"

#include "logic/businessLogic/record/IRecordStatus.h"
#include "util/MediaHelper.h"

#include <utility>

SpeakerCallback::SpeakerCallback(DeviceContext* context, QSharedPointer<AsynWorkNode> node)
    : m_node(std::move(node))
{
    setContext(context);
}

void SpeakerCallback::setRecordStatus(QSharedPointer<IRecordStatus> status)
{
    m_status = std::move(status);
}

void SpeakerCallback::onData(QByteArray& data)
{
    if (m_status)
        m_status->recordVolume(MediaHelper::calcDecibel(data.constData(), static_cast<unsigned int>(data.size())));
    auto message = QSharedPointer<WorkMessage>::create(context());
    message->type = NodeType_Device;
    // The message points at the caller's block and holds no copy.
    message->payload = &data;
    if (m_node)
        m_node->dispatch(message);
}
