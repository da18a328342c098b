#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>

// The receiver of a source's PCM blocks. The block may refer to the source's
// own memory without a copy: it is valid for the call only, so a receiver
// that keeps audio copies it.
class IRecordCallback : public ContextContainer
{
public:
    virtual void onData(QByteArray& data) = 0;
    virtual ~IRecordCallback() = default;
};
