#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>

// The receiver of a loop-back source's blocks; a block is valid for the call only.
class ISpeakerCallback : public ContextContainer
{
public:
    virtual ~ISpeakerCallback() = default;
    virtual void onData(QByteArray& data) = 0;
};
