/*
 * Makes capture objects with a test's factory when one is stored, else the platform's; one mutex
 * guards the stored factory.
 */
#include "systems/ILoopbackCapture.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<ILoopbackCapture*()>& testFactory()
{
    static std::function<ILoopbackCapture*()> factory;
    return factory;
}

} // namespace

ILoopbackCapture* createLoopbackCapture()
{
    std::function<ILoopbackCapture*()> factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        factory = testFactory();
    }
    // Runs on the copy, after the lock is released, so a factory may call
    // setLoopbackCaptureFactory itself without a deadlock.
    return factory ? factory() : createPlatformLoopbackCapture();
}

void setLoopbackCaptureFactory(std::function<ILoopbackCapture*()> factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    testFactory() = std::move(factory);
}
