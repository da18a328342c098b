#pragma once

// A receiver of each block's level (MediaHelper::calcDecibel): the output
// handlers show it on their volume bars.
class IRecordStatus
{
public:
    virtual ~IRecordStatus() = default;
    virtual void recordVolume(int db) = 0;
};
