/*
 * Runs a single worker thread that sleeps until the deadline arm() last set; the mutex guards the
 * flags, count and deadline shared with it.
 */
#include "device/mouse/LongPressTimer.h"

LongPressTimer::LongPressTimer(Callback onTimeout) : m_callback(std::move(onTimeout)) {}

LongPressTimer::~LongPressTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

quint64 LongPressTimer::arm(int ms)
{
    quint64 armed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        armed = ++m_count;
        // Checked under the lock, so two first calls cannot both start a thread.
        if (!m_thread.joinable())
            m_thread = std::thread(&LongPressTimer::run, this);
    }
    m_wake.notify_all();
    return armed;
}

void LongPressTimer::cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }
    m_wake.notify_all();
}

void LongPressTimer::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        m_wake.wait_until(lock, m_deadline);
        // Woken early, re-armed or cancelled meanwhile: look again.
        if (m_stop || !m_armed || std::chrono::steady_clock::now() < m_deadline)
            continue;
        // Cleared before the callback, so a countdown armed from inside it survives.
        m_armed = false;
        const quint64 armed = m_count;
        // The callback runs unlocked: it may call arm() or cancel(), and a caller of those holding
        // a lock the callback wants cannot deadlock with it.
        lock.unlock();
        if (m_callback)
            m_callback(armed);
        lock.lock();
    }
}
