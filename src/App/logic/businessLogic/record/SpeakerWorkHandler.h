#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"

class ISpeakerDevice;

// The handler of the first node "Node Start&Speaker": starting and stopping
// the node starts and stops the loop-back source.
class SpeakerWorkHandler : public IWorkHandle
{
public:
    // Not owned.
    explicit SpeakerWorkHandler(ISpeakerDevice* device) : m_device(device) {}

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;

private:
    ISpeakerDevice* m_device;
};
