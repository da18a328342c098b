/*
 * Gives a listener thread its start checks, its interruptible waits and its end. Everything hangs
 * on the thread's interruption flag: readReport tests it between slices, pause waits on it, and
 * stopListening sets it, wakes the waits, joins the thread and only then deletes the handle the
 * thread was reading from.
 */
#include "logic/businessLogic/monitor/HidListenerBase.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceLogic.h"
#include "device/hid/IHidBackend.h"

#include <QCoreApplication>

#include <chrono>

HidListenerBase::HidListenerBase(DeviceContext* context, const char* logName)
    : IDeviceListener(context), m_logName(logName)
{}

void HidListenerBase::startListening()
{
    start(QThread::InheritPriority);
}

void HidListenerBase::stopListening()
{
    // The flag comes before the wake-ups, so a woken wait finds it set.
    requestInterruption();
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_pauseWake.notify_all();
    }
    wakeForStop();
    // From the thread itself there is nothing to wait for.
    if (QThread::currentThread() != this)
        ThreadSync::wait(this);
    DeviceContext* ctx = context();
    // The thread uses the handle without a lock, so it may go only after the wait above. The null
    // lets a second stop pass and makes later writes return -1.
    if (ctx && ctx->device && ctx->device->handle) {
        delete ctx->device->handle;
        ctx->device->handle = nullptr;
    }
}

bool HidListenerBase::canStart()
{
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "Device Context is invalid!";
        return false;
    }
    if (!ctx->device->handle) {
        QLOG_WARN() << "Device Context Handle is invalid or it is a virtual device!";
        return false;
    }
    if (deviceContexts.contains(ctx->device->key)) {
        QLOG_WARN() << "Device is created already!";
        return false;
    }
    return true;
}

int HidListenerBase::readReport(unsigned char* data, int length, const std::function<bool()>& giveUp)
{
    IHidDevice* handle = context()->device->handle;
    while (!isInterruptionRequested() && !(giveUp && giveUp())) {
        // 0 means that no report came within the slice, so the loop tests for a stop and reads
        // again.
        const int result = handle->read(data, length, ReadSliceMs);
        if (result != 0)
            return result;
    }
    return 0;
}

// The condition is tested before sleeping and after every wake-up, so a stop already asked for
// returns false at once and a chance wake-up doesn't shorten the pause.
bool HidListenerBase::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    return !m_pauseWake.wait_for(lock, std::chrono::milliseconds(ms),
                                 [this] { return isInterruptionRequested(); });
}

int HidListenerBase::writeReport(const QByteArray& data, const QString& firstLine)
{
    DeviceContext* ctx = context();
    IHidDevice* handle = ctx && ctx->device ? ctx->device->handle : nullptr;
    if (!handle) {
        QLOG_DEBUG() << "no device to write";
        return -1;
    }
    QLOG_DEBUG() << firstLine;
    const int written = handle->write(reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    if (written == -1) {
        QLOG_WARN() << "hid_write failed.";
    } else {
        QLOG_DEBUG() << "hid_write success to write " << written << " bytes";
    }
    return written;
}

void HidListenerBase::deviceLost(int result)
{
    DeviceContext* ctx = context();
    QLOG_INFO() << QString::fromUtf8(m_logName) +
                       QStringLiteral(": 设备读取失败(设备无效或者设备拔出) Result: ")
                << result;
    // The key goes first: HidMonitor skips registered keys, so a device plugged in again would not
    // be served while it stayed.
    listenerRegistry.remove(ctx->device->key);
    deviceCheckLists.remove(ctx->device->key);
    emit deleteDevice(ctx);
    QLOG_INFO() << QString::fromUtf8(m_logName) + QStringLiteral(": quit");
}

void HidListenerBase::handLogicBack()
{
    DeviceContext* ctx = context();
    QCoreApplication* app = QCoreApplication::instance();
    // An object can be moved only from the thread it lives in. If it stayed behind, events posted
    // to it would not be delivered once this thread has ended.
    if (ctx && ctx->logic && app && ctx->logic->thread() == QThread::currentThread())
        ctx->logic->moveToThread(app->thread());
}
