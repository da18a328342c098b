#pragma once

#include <atomic>
#include <mutex>

// A process-wide pointer written on the main thread and read from any thread,
// which the pointee clears (forget) when it is destroyed. Readers that must not
// see the pointee freed under them hold the lock while they use it; forget()
// waits for them.
template <typename T> class PublishedPointer
{
public:
    PublishedPointer() = default;
    PublishedPointer(const PublishedPointer&) = delete;
    PublishedPointer& operator=(const PublishedPointer&) = delete;

    PublishedPointer& operator=(T* pointer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pointer.store(pointer, std::memory_order_release);
        return *this;
    }

    T* get() const { return m_pointer.load(std::memory_order_acquire); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

protected:
    ~PublishedPointer() = default;

    // Clears the pointer when it still names this pointee.
    void forget(T* pointer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        T* expected = pointer;
        m_pointer.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

    mutable std::mutex m_mutex;

private:
    std::atomic<T*> m_pointer{nullptr};
};
