/*
 * Picks the process-wide HID backend through one atomic pointer, where null stands for the
 * platform's own.
 */
#include "device/hid/IHidBackend.h"

#include <atomic>

namespace {
std::atomic<IHidBackend*> g_testBackend{nullptr};
}

IHidBackend* hidBackend()
{
    // Pairs with the release store below: a backend seen here is seen fully built.
    IHidBackend* backend = g_testBackend.load(std::memory_order_acquire);
    return backend ? backend : platformHidBackend();
}

void setHidBackend(IHidBackend* backend)
{
    g_testBackend.store(backend, std::memory_order_release);
}
