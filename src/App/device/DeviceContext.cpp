/*
 * Tears down a device record in a fixed order, answers questions about its product and last
 * function, and copies its reporting fields under a lock. The destructor first withdraws the
 * context from currentDevice, then runs the gone handlers, and then releases listeners, logic and
 * hardware. Handlers live in one process-wide registry with its own mutex, so they can be added
 * and removed from several threads.
 */
#include "device/DeviceContext.h"

#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "device/Product.h"
#include "device/QuilletAction.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "util/ErrorReport.h"

#include <QMap>

#include <mutex>
#include <utility>

CurrentDevice currentDevice;

namespace {

// One step of the teardown; a throwing step is reported and the rest still runs.
template <typename Step> void guarded(Step&& step)
{
    // Destructors are noexcept by default, so an exception escaping a teardown step would end the
    // program.
    try {
        step();
    }
    CATCH_REPORT_EXCEPTION
}

// Stopped, then released on the event loop, even when stopping throws.
void releaseListener(IDeviceListener*& listener)
{
    // The field is null before stopListening runs, so anything that looks at it meanwhile finds no
    // listener.
    IDeviceListener* released = std::exchange(listener, nullptr);
    if (!released)
        return;
    guarded([released] { released->stopListening(); });
    released->deleteLater();
}

struct GoneHandlers
{
    std::mutex mutex;
    int lastId = 0;
    QMap<int, DeviceContext::GoneHandler> handlers;
};

GoneHandlers& goneHandlers()
{
    static GoneHandlers registry;
    return registry;
}

// Called outside the lock, so a handler may add or remove handlers.
void notifyGone(DeviceContext* context)
{
    QList<DeviceContext::GoneHandler> handlers;
    {
        GoneHandlers& registry = goneHandlers();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // values() follows the ids, so handlers run in the order they were added. One removed
        // after this copy is taken is still called this time.
        handlers = registry.handlers.values();
    }
    for (const auto& handler : qAsConst(handlers))
        guarded([&] { handler(context); });
}

} // namespace

DeviceContext::DeviceContext() = default;

DeviceContext::~DeviceContext()
{
    currentDevice.forget(this);
    // Listeners, logic and hardware still exist here, so a handler may read them.
    notifyGone(this);
    guarded([this] { releaseListener(listener); });
    guarded([this] { releaseListener(systemListener); });
    // The logic goes before the hardware record it reads.
    guarded([this] { delete std::exchange(logic, nullptr); });
    guarded([this] { delete std::exchange(device, nullptr); });
}

bool DeviceContext::isFunctionEnabled(bool defaultValue, const QString& name) const
{
    if (!productInfo)
        return defaultValue;
    if (productInfo->enableFunctions.contains(name, Qt::CaseInsensitive))
        return true;
    if (productInfo->disableFunctions.contains(name, Qt::CaseInsensitive))
        return false;
    return defaultValue;
}

bool DeviceContext::isVoiceFunctionOn() const
{
    return isVoiceActionType(actionType) && (actionFlags & FunctionFlag_On) != 0;
}

int DeviceContext::addGoneHandler(GoneHandler handler)
{
    GoneHandlers& registry = goneHandlers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Counting up before use makes the first id 1, and ids are not reused after removal.
    registry.handlers.insert(++registry.lastId, std::move(handler));
    return registry.lastId;
}

void DeviceContext::removeGoneHandler(int id)
{
    GoneHandlers& registry = goneHandlers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.handlers.remove(id);
}

QList<WebWindow*> DeviceContext::actionWindows() const
{
    QList<WebWindow*> windows;
    if (!productInfo)
        return windows;
    for (const KeyAction& action : productInfo->keyActions) {
        // Actions without a window are skipped; a window shared by two actions appears twice.
        if (action.window)
            windows.append(action.window);
    }
    return windows;
}

DeviceSnapshot CurrentDevice::snapshot() const
{
    return snapshotOf(nullptr);
}

DeviceSnapshot CurrentDevice::snapshotOf(DeviceContext* context) const
{
    // Held while copying: the current device's destructor waits for it.
    std::lock_guard<std::mutex> lock(m_mutex);
    DeviceContext* ctx = context ? context : get();
    DeviceSnapshot s;
    if (!ctx)
        return s;
    s.valid = true;
    s.deviceType = ctx->deviceType();
    // Without a hardware record the snapshot is still valid, with an empty serial number and
    // UnknownModel.
    if (ctx->device) {
        s.serialNumber = ctx->device->serialNumber();
        s.model = ctx->device->model();
    }
    return s;
}
