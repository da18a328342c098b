#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One reusable countdown for a device logic's key presses. arm() starts it
// again (a new press), cancel() drops it (the release); when it runs out, the
// callback runs in the timer's own thread with the number that arm() gave.
// The thread starts with the first arm() and ends with the object, so a press
// costs no thread of its own.
class LongPressTimer
{
public:
    using Callback = std::function<void(quint64 armed)>;

    explicit LongPressTimer(Callback onTimeout);
    // Waits for a callback that is running; so the callback must not be the
    // one that destroys the timer.
    ~LongPressTimer();
    LongPressTimer(const LongPressTimer&) = delete;
    LongPressTimer& operator=(const LongPressTimer&) = delete;

    // Runs the callback ms milliseconds from now, unless armed again or
    // cancelled first. The number identifies this countdown.
    quint64 arm(int ms);
    void cancel();

private:
    void run();

    const Callback m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = false;
    bool m_armed = false;
    quint64 m_count = 0;
    std::chrono::steady_clock::time_point m_deadline;
};
