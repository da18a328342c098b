/*
 * Maps a language setting's engine type to a newly allocated engine, which the caller owns.
 */
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"

IAsrEngine* AsrEngineHelper::createEngine(Languages::LanguageSetting* setting, DeviceContext* context)
{
    Q_UNUSED(context)
    if (!setting || !setting->engine || !setting->param)
        return nullptr;
    const EngineConfig* config = setting->engine;
    // The language row picks which of the configuration's URLs is used.
    const QString url = config->getUrl(setting->param->urlIndex);
    switch (config->type) {
    case Engines::XF_ASR:
        QLOG_TRACE() << "Create IAsrEngine::XF -" << url;
        return new XFEngine(url, config->appId, config->appKey, config->appSecret);
    case Engines::AIUI:
        QLOG_TRACE() << "Create IAsrEngine::AIUI -" << url;
        return new AIUIEngine(url, config->appId, config->appKey);
    case Engines::GOOGLE_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::Google -" << url;
        // GoogleEngine takes appSecret as its credential JSON; url is merely logged here, since
        // the engine reads its endpoint from Configurations when it starts.
        return new GoogleEngine(config->appId, config->appSecret);
    default:
        return nullptr;
    }
}
