#pragma once

namespace QsLogging {

enum Level : int { TraceLevel = 0, DebugLevel, InfoLevel, WarnLevel, ErrorLevel, FatalLevel, OffLevel };

} // namespace QsLogging
