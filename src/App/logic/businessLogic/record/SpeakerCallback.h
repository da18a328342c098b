#pragma once

#include "logic/businessLogic/record/ISpeakerCallback.h"
#include "logic/businessLogic/workflow/WorkNode.h"

#include <QSharedPointer>

class IRecordStatus;

// The callback of the loop-back source: every block becomes one
// NodeType_Device message for the first node's successors and its level goes
// to the running output handler. No raw-data dump is written.
class SpeakerCallback : public ISpeakerCallback
{
public:
    SpeakerCallback(DeviceContext* context, QSharedPointer<AsynWorkNode> node);

    void onData(QByteArray& data) override;

    // Replaces the status; null clears it.
    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    QSharedPointer<IRecordStatus> recordStatus() const { return m_status; }

private:
    QSharedPointer<AsynWorkNode> m_node;
    QSharedPointer<IRecordStatus> m_status;
};
