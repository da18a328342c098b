/*
 * Passes each PCM block on in a fixed order: level and block to the output handler if one is set,
 * then the raw-data dump, then the node's dispatch.
 */
#include "logic/businessLogic/record/RecordCallbackAdapter.h"

#include "logic/businessLogic/record/IRecordStatus.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <utility>

RecordCallbackAdapter::RecordCallbackAdapter(QSharedPointer<AsynWorkNode> node) : m_node(std::move(node)) {}

void RecordCallbackAdapter::setRecordStatus(QSharedPointer<IRecordStatus> status)
{
    m_status = std::move(status);
}

void RecordCallbackAdapter::onData(QByteArray& block)
{
    if (m_status) {
        m_status->recordVolume(
            MediaHelper::calcDecibel(block.constData(), static_cast<unsigned int>(block.size())));
        m_status->recordBlock(block);
    }
    auto message = QSharedPointer<WorkMessage>::create(context());
    message->type = NodeType_Device;
    // Points at the caller's block without a copy, so the message's payload must not be used after
    // onData returns.
    message->payload = &block;
    AppHelper::instance()->writeRawData(AppHelper::RawDataPcm, block);
    if (m_node)
        m_node->dispatch(message);
}
