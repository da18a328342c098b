#pragma once

#include "config/language/Languages.h"

class DeviceContext;
class IAsrEngine;

// Makes the speech engine of a language setting.
class AsrEngineHelper
{
public:
    // A new engine, without parent and not started, for the setting's engine
    // configuration and the URL its language row names: AIUI (0), dictation
    // (1) or Google (2); null for any other type, or without a configuration.
    // The context is not used: the caller binds the engine afterwards.
    static IAsrEngine* createEngine(Languages::LanguageSetting* setting, DeviceContext* context);
};
