#include "systems/IWordCapture.h"

#include <atomic>

namespace {

std::atomic<IWordCapture*> g_testCapture{nullptr};

} // namespace

IWordCapture* wordCapture()
{
    if (IWordCapture* capture = g_testCapture.load())
        return capture;
    // Never deleted: the selected-text service may still unbind it at exit.
    static IWordCapture* const platform = createPlatformWordCapture();
    return platform;
}

void setWordCapture(IWordCapture* capture)
{
    g_testCapture = capture;
}
