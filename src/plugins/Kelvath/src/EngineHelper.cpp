/*
 * Maps an engine type to a new engine object and passes on the connection data it takes; the AIUI
 * engine gets no secret.
 */
#include "EngineHelper.h"

#include "AIUIEngine.h"
#include "AsrProtocol.h"
#include "QsLog.h"
#include "XFEngine.h"

namespace EngineHelper {

IEngine* createEngine(IEngine::ASREngineType type, const QString& url, const QString& appId,
                      const QString& apiKey, const QString& apiSecret)
{
    switch (type) {
    case IEngine::AIUI:
        QLOG_DEBUG() << "Create IEngine::AIUI -" << AsrProtocol::urlForLog(url);
        return new AIUIEngine(url, appId, apiKey);
    case IEngine::XF_ASR:
        QLOG_DEBUG() << "Create IEngine::XF_ASR -" << AsrProtocol::urlForLog(url);
        return new XFEngine(url, appId, apiKey, apiSecret);
    // Types arrive as plain integers cast to the enum, so an undeclared value such as 7 ends here
    // too.
    default:
        QLOG_DEBUG() << "Unkown Engine:" << type;
        return nullptr;
    }
}

} // namespace EngineHelper
