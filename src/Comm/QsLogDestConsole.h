#pragma once

#include "QsLogDest.h"

namespace QsLogging {

// The debugger channel and the console; on Linux both are standard output.
class DebugOutputDestination : public Destination
{
public:
    void write(const QString& message, Level level) override;
    bool isValid() override;
};

} // namespace QsLogging
