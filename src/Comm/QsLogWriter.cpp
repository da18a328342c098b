#include "QsLogWriter.h"

#include <chrono>
#include <thread>

namespace QsLogging {

namespace {

// A waiting statement spins a little, then gives its core away for a while
// (the writer may be one of the threads waiting for a core), then sleeps: a
// sleeping thread costs a wake-up of many microseconds, longer than most
// batches take.
const int Spins = 50;
const int Yields = 500;

} // namespace

void SpinLock::lock()
{
    for (int spins = 0; m_flag.test_and_set(std::memory_order_acquire); ++spins) {
        if (spins < 64)
            pause();
        else
            std::this_thread::yield();
    }
}

void SpinLock::pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

LineWriter::LineWriter(const QVector<DestinationPtr>& destinations) : m_destinations(destinations)
{
    m_waiting.reserve(16);
    m_batch.reserve(16);
    m_lines.reserve(16);
}

void LineWriter::write(const LogLine& line)
{
    Entry entry{line};
    m_queueLock.lock();
    m_waiting.push_back(&entry);
    const bool writer = takeBatch();
    m_queueLock.unlock();
    if (writer || !waitForTurn(entry))
        writeBatch();
}

// Under the queue lock: becomes the writer of what is queued, unless there is
// one. Acquire: the last writer's use of the batch ends before its release.
bool LineWriter::takeBatch()
{
    if (m_writing.load(std::memory_order_acquire))
        return false;
    m_writing.store(true, std::memory_order_relaxed);
    m_batch.swap(m_waiting);
    return true;
}

// True once the entry is written; false when this statement has become the
// writer of the next batch, which holds its entry.
bool LineWriter::waitForTurn(Entry& entry)
{
    for (int spins = 0;; ++spins) {
        if (entry.done.load(std::memory_order_acquire))
            return true;
        if (!m_writing.load(std::memory_order_acquire)) {
            // The last writer marks its entries done before it lets go, so an
            // entry not done now is still queued.
            m_queueLock.lock();
            const bool writer = !entry.done.load(std::memory_order_acquire) && takeBatch();
            m_queueLock.unlock();
            if (writer)
                return false;
            continue;
        }
        if (spins < Spins) {
            SpinLock::pause();
            continue;
        }
        if (spins < Spins + Yields) {
            std::this_thread::yield();
            continue;
        }
        m_sleepers.fetch_add(1);
        {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            m_woken.wait_for(lock, std::chrono::milliseconds(10),
                             [&] { return entry.done.load() || !m_writing.load(); });
        }
        m_sleepers.fetch_sub(1);
    }
}

void LineWriter::writeBatch()
{
    // Whatever fails, the waiting statements are let go below.
    try {
        m_lines.clear();
        for (const Entry* e : m_batch)
            m_lines.push_back(e->line);
        for (const DestinationPtr& dest : m_destinations) {
            // A failing destination loses these lines; the others still get them.
            try {
                dest->writeLines(m_lines.data(), int(m_lines.size()));
            } catch (...) {
            }
        }
    } catch (...) {
    }
    // An entry marked done may be gone at once: none is touched after.
    for (Entry* e : m_batch)
        e->done.store(true);
    m_batch.clear();
    m_writing.store(false);
    if (m_sleepers.load() > 0) {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_woken.notify_all();
    }
}

} // namespace QsLogging
