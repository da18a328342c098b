#pragma once

#include "QsLogDest.h"

#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace QsLogging {

// A lock for a few instructions: taken by spinning, since a thread put to
// sleep and woken again costs far more than the wait.
class SpinLock
{
public:
    void lock();
    void unlock() { m_flag.clear(std::memory_order_release); }
    static void pause();

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

// Hands finished lines to the destinations, one batch at a time, in the order
// the lines were queued. The statement that finds nobody writing takes every
// line queued so far, its own among them, and gives the batch to each
// destination at once, so a file takes the lines of concurrent statements with
// one write; the others wait for their lines meanwhile. Every statement
// returns only after its own line is written, and every destination sees the
// lines in the same order, one call at a time.
class LineWriter
{
public:
    // The list is the logger's; it changes only while no other thread logs.
    explicit LineWriter(const QVector<DestinationPtr>& destinations);

    void write(const LogLine& line);

private:
    // A queued line; its statement waits with it.
    struct Entry
    {
        LogLine line;
        std::atomic<bool> done{false};
    };

    bool takeBatch();
    bool waitForTurn(Entry& entry);
    void writeBatch();

    const QVector<DestinationPtr>& m_destinations;

    SpinLock m_queueLock; // over m_waiting and the taking of the writer's part
    std::vector<Entry*> m_waiting;
    std::atomic<bool> m_writing{false};
    std::vector<Entry*> m_batch;  // the writer's alone
    std::vector<LogLine> m_lines; // the writer's alone

    // Where a statement waits once a batch takes long (a rotation, a slow disk).
    std::mutex m_sleepMutex;
    std::condition_variable m_woken;
    std::atomic<int> m_sleepers{0};
};

} // namespace QsLogging
