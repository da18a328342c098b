/*
 * Records calls to the word-capture kit and plays a highlight: highlight() stores the text and
 * runs the registered callback in another thread, and getHighlightText2() hands that text out. The
 * gate has a mutex of its own, so a held fetch does not block the other calls.
 */
#include "systems/fake/FakeWordCapture.h"

#include <thread>

bool FakeWordCapture::bind()
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("bind");
    // With failBind set, an earlier binding is lost too.
    bound = !failBind;
    return bound;
}

bool FakeWordCapture::unbind()
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("unbind");
    const bool was = bound;
    bound = false;
    enabled = false;
    callback = nullptr;
    return was;
}

bool FakeWordCapture::isBound() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(mutex));
    return bound;
}

void FakeWordCapture::setDelay(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("SetDelay(%1)").arg(ms);
}

int FakeWordCapture::setHighlightReadyCallback(HighlightCallback cb)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("SetHighlightReadyCallback");
    callback = cb;
    return bound ? 1 : 0;
}

void FakeWordCapture::removeHighlightReadyCallback(HighlightCallback cb)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("RemoveHighlightReadyCallback");
    if (callback == cb)
        callback = nullptr;
}

int FakeWordCapture::enableHighlightCapture(int enable)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("EnableHighlightCapture(%1)").arg(enable);
    // Enabling before bind() does not stick; it has to be asked again once bound.
    enabled = bound && enable != 0;
    return bound ? 1 : 0;
}

void FakeWordCapture::holdGet()
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_held = true;
}

void FakeWordCapture::releaseGet()
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_held = false;
    }
    m_gate.notify_all();
}

int FakeWordCapture::getHighlightText2(int x, int y, const unsigned short** out)
{
    {
        std::unique_lock<std::mutex> gate(m_gateMutex);
        // Waits before mutex is taken, so the text can still change meanwhile and the newest one
        // is handed out.
        m_gate.wait(gate, [this] { return !m_held; });
    }
    std::lock_guard<std::mutex> lock(mutex);
    calls << QStringLiteral("GetHighlightText2(%1,%2)").arg(x).arg(y);
    // The caller gets a bare pointer, so a copy is kept here: it stays valid until the next fetch
    // even when highlight() replaces text.
    handedOut = text;
    if (out)
        *out = handedOut.utf16();
    return handedOut.isNull() ? 0 : 1;
}

bool FakeWordCapture::highlight(int x, int y, const QString& next)
{
    // Copied and called without the lock, since the callback may fetch the text, which locks mutex
    // again.
    HighlightCallback cb = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        text = next;
        if (enabled)
            cb = callback;
    }
    if (!cb)
        return false;
    // x in the low 16 bits, y in the high ones: (3, 2) gives 0x00020003.
    const unsigned int point = (unsigned(x) & 0xFFFF) | ((unsigned(y) & 0xFFFF) << 16);
    std::thread kit([cb, point] { cb(point, 0); });
    // If the callback fetches while holdGet() is in force, this waits until another thread calls
    // releaseGet().
    kit.join();
    return true;
}
