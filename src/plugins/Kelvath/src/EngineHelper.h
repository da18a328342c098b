#pragma once

#include "IEngine.h"

#include <QString>

namespace EngineHelper {

// A new engine of the type, the caller's to delete; null (with a debug line)
// for a type without an engine of the tester's own, Google's included.
IEngine* createEngine(IEngine::ASREngineType type, const QString& url, const QString& appId,
                      const QString& apiKey, const QString& apiSecret);

} // namespace EngineHelper
