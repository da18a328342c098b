#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"

class IRecordDevice;

// The handler of a flow's first node: starting and stopping the node starts
// and stops the audio source. The node receives no messages of its own.
class RecordWorkHandler : public IWorkHandle
{
public:
    // Not owned.
    explicit RecordWorkHandler(IRecordDevice* device);

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;

    IRecordDevice* device() const { return m_device; }

private:
    IRecordDevice* m_device;
};
