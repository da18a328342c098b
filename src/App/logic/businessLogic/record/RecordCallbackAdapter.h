#pragma once

#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/workflow/WorkNode.h"

#include <QSharedPointer>

class IRecordStatus;

// The callback of a device's audio source: every PCM block becomes one
// NodeType_Device message for the first node's successors, its level and the
// block go to the running output handler, and the block feeds the PCM
// raw-data dump. The message points at the block itself; everything
// downstream has finished with it when onData returns.
class RecordCallbackAdapter : public IRecordCallback
{
public:
    explicit RecordCallbackAdapter(QSharedPointer<AsynWorkNode> node);

    void onData(QByteArray& block) override;

    // The output handler of the function being started; null clears it.
    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    QSharedPointer<IRecordStatus> recordStatus() const { return m_status; }
    QSharedPointer<AsynWorkNode> node() const { return m_node; }

private:
    QSharedPointer<AsynWorkNode> m_node;
    QSharedPointer<IRecordStatus> m_status;
};
