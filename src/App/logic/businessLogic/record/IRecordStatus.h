#pragma once

#include <QByteArray>

// A receiver of each block's level (MediaHelper::calcDecibel): the output
// handlers show it on their volume bars.
class IRecordStatus
{
public:
    virtual ~IRecordStatus() = default;
    virtual void recordVolume(int db) = 0;
    // The block itself, for a handler that keeps the audio; valid for the
    // call only.
    virtual void recordBlock(const QByteArray& block) { Q_UNUSED(block) }
};
