#pragma once

#include "device/ContextContainer.h"

class IAsrEngine;
struct AsrResult;

// Receiver of an engine's results, owned by the engine. onResult runs
// synchronously in the thread that parsed the service's message; the result
// is valid only during the call.
class IAsrCallback : public ContextContainer
{
public:
    virtual ~IAsrCallback() = default;
    virtual void onResult(IAsrEngine* engine, AsrResult* result) = 0;
};
