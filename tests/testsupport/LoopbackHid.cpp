/*
 * Keeps scripted HID devices in memory and plays them back through the backend and device
 * interfaces. The backend maps each path to a shared state holding the reports, write log,
 * counters and unplugged flag; opening a path hands that state to a new handle, so test calls on
 * the backend and reads on the handle meet there. Each state has its own mutex and condition
 * variable, while the backend's mutex guards the map, the order list, the init count and its error
 * text. A device must be added before it can be opened or given reports.
 */
#include "LoopbackHid.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace TestSupport {

// One scripted device, shared by the backend and its open handles so a handle
// stays usable after the backend forgot the device.
struct LoopbackHidBackend::State
{
    // Guards everything below. A thread holding this lock may take the backend's mutex, as open()
    // does, but no code here takes them the other way round, which could deadlock.
    std::mutex mutex;
    std::condition_variable arrived;
    ScriptedHidDevice script;
    QList<QByteArray> writes;
    struct Answer
    {
        QByteArray prefix;
        QByteArray report;
        int delayMs;
    };
    QList<Answer> answers;
    // Answers on their way, with the time they arrive.
    QList<QPair<std::chrono::steady_clock::time_point, QByteArray>> coming;
    // Counted per device, not per handle, so reopening a device does not restart its
    // failAfterReads limit.
    int reads = 0;
    int opens = 0;
    bool unplugged = false;
};

namespace {

// One open handle. It has its own error text but shares reports and counters with the other
// handles of the same state, so a report taken by one is gone for the rest.
class LoopbackHidDevice : public IHidDevice
{
public:
    explicit LoopbackHidDevice(std::shared_ptr<LoopbackHidBackend::State> state) : m_state(std::move(state))
    {}

    // Returns the number of bytes copied, 0 when the timeout passes with nothing to deliver, or -1
    // once the device is unplugged or has reached its read limit.
    int read(unsigned char* data, int length, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // Both waits run this check under the lock, before sleeping and again at the timeout, so a
        // delayed answer that fell due meanwhile is still delivered.
        const auto ready = [this] {
            takeArrived();
            return m_state->unplugged || !m_state->script.reports.isEmpty() || failing();
        };
        if (timeoutMs < 0)
            m_state->arrived.wait(lock, ready);
        else if (!m_state->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return 0;
        // Tested before the queue, so reports still waiting are not delivered after a failure.
        if (m_state->unplugged || failing()) {
            m_error = QStringLiteral("device disconnected");
            return -1;
        }
        const QByteArray report = m_state->script.reports.takeFirst();
        ++m_state->reads;
        // A report longer than the buffer is cut and its tail dropped: 64 bytes read with length
        // 32 give 32, and the next read starts at the next report.
        const int n = std::min(length, int(report.size()));
        std::memcpy(data, report.constData(), size_t(n));
        return n;
    }

    int write(const unsigned char* data, int length) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->unplugged) {
            m_error = QStringLiteral("device disconnected");
            return -1;
        }
        const QByteArray written(reinterpret_cast<const char*>(data), length);
        m_state->writes.append(written);
        // Each matching prefix adds its own answer, so one write can bring several reports.
        for (const auto& answer : qAsConst(m_state->answers)) {
            if (written.startsWith(answer.prefix))
                m_state->coming.append(
                    {std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs), answer.report});
        }
        return length;
    }

    QString error() const override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_error;
    }

private:
    // Call with the state's lock held: answers whose time has come join the reports.
    void takeArrived()
    {
        // Stops at the first answer not yet due, which keeps answers in the order they were
        // queued.
        const auto now = std::chrono::steady_clock::now();
        while (!m_state->coming.isEmpty() && m_state->coming.first().first <= now)
            m_state->script.reports.append(m_state->coming.takeFirst().second);
    }
    // Call with the state's lock held.
    bool failing() const
    {
        // With failAfterReads 2, reads 0 and 1 succeed and the third fails; 0 fails from the
        // start.
        return m_state->script.failAfterReads >= 0 && m_state->reads >= m_state->script.failAfterReads;
    }

    std::shared_ptr<LoopbackHidBackend::State> m_state;
    QString m_error;
};

} // namespace

LoopbackHidBackend::~LoopbackHidBackend() = default;

// A replaced path gets a fresh state with zero counters but keeps its place in the enumeration.
// Handles opened earlier stay on the old state, which queueReport() no longer reaches.
void LoopbackHidBackend::addDevice(const ScriptedHidDevice& device)
{
    auto fresh = std::make_shared<State>();
    fresh->script = device;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_devices.count(device.entry.path))
        m_order.append(device.entry.path);
    m_devices[device.entry.path] = fresh;
}

void LoopbackHidBackend::removeDevice(const QByteArray& path)
{
    // Holds the state after it leaves the map, so it can be marked and its readers woken once the
    // backend's lock is released.
    std::shared_ptr<State> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_devices.find(path);
        if (it == m_devices.end())
            return;
        gone = it->second;
        m_devices.erase(it);
        m_order.removeAll(path);
    }
    std::lock_guard<std::mutex> lock(gone->mutex);
    gone->unplugged = true;
    gone->arrived.notify_all();
}

void LoopbackHidBackend::queueReport(const QByteArray& path, const QByteArray& report)
{
    const std::shared_ptr<State> s = state(path);
    if (!s)
        return;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->script.reports.append(report);
    s->arrived.notify_all();
}

void LoopbackHidBackend::answerWrites(const QByteArray& path, const QByteArray& prefix, const QByteArray& report,
                                      int delayMs)
{
    const std::shared_ptr<State> s = state(path);
    if (!s)
        return;
    std::lock_guard<std::mutex> lock(s->mutex);
    // Runs backwards so that removing an entry does not shift those still to be checked.
    for (int i = s->answers.size() - 1; i >= 0; --i) {
        if (s->answers.at(i).prefix == prefix)
            s->answers.removeAt(i);
    }
    s->answers.append({prefix, report, delayMs});
}

QList<QByteArray> LoopbackHidBackend::writes(const QByteArray& path) const
{
    const std::shared_ptr<State> s = state(path);
    if (!s)
        return {};
    std::lock_guard<std::mutex> lock(s->mutex);
    return s->writes;
}

int LoopbackHidBackend::reads(const QByteArray& path) const
{
    const std::shared_ptr<State> s = state(path);
    if (!s)
        return 0;
    std::lock_guard<std::mutex> lock(s->mutex);
    return s->reads;
}

int LoopbackHidBackend::openCount(const QByteArray& path) const
{
    const std::shared_ptr<State> s = state(path);
    if (!s)
        return 0;
    std::lock_guard<std::mutex> lock(s->mutex);
    return s->opens;
}

int LoopbackHidBackend::initCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initCount;
}

int LoopbackHidBackend::init()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_initCount;
    return 0;
}

int LoopbackHidBackend::exit()
{
    return 0;
}

// An id of 0 matches every device. The lookup relies on m_order and m_devices holding the same
// paths.
QVector<HidDeviceEntry> LoopbackHidBackend::enumerate(unsigned short vendorId, unsigned short productId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<HidDeviceEntry> entries;
    for (const QByteArray& path : m_order) {
        const HidDeviceEntry& entry = m_devices.at(path)->script.entry;
        if ((vendorId == 0 || entry.vendorId == vendorId) && (productId == 0 || entry.productId == productId))
            entries.append(entry);
    }
    return entries;
}

IHidDevice* LoopbackHidBackend::open(const QByteArray& path)
{
    const std::shared_ptr<State> s = state(path);
    if (!s) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = QStringLiteral("no such device: ") + QString::fromUtf8(path);
        return nullptr;
    }
    {
        // A refused open is not counted in opens.
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->script.openFails) {
            std::lock_guard<std::mutex> backendLock(m_mutex);
            m_error = QStringLiteral("permission denied: ") + QString::fromUtf8(path);
            return nullptr;
        }
        ++s->opens;
    }
    return new LoopbackHidDevice(s);
}

QString LoopbackHidBackend::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

std::shared_ptr<LoopbackHidBackend::State> LoopbackHidBackend::state(const QByteArray& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    return it == m_devices.end() ? nullptr : it->second;
}

} // namespace TestSupport
