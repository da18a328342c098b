// The word-capture kit on X11: what the user selects in any program becomes
// the PRIMARY selection, which Qt's clipboard reports. A change that another
// program made is a highlight at the cursor once it has stood for the delay.
#include "systems/IWordCapture.h"

#include "ThreadSync.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

unsigned int packPoint(const QPoint& point)
{
    const unsigned int x = unsigned(std::clamp(point.x(), 0, 0xFFFF));
    const unsigned int y = unsigned(std::clamp(point.y(), 0, 0xFFFF));
    return x | (y << 16);
}

class ClipboardWordCapture : public IWordCapture
{
public:
    ~ClipboardWordCapture() override { unbind(); }

    bool bind() override
    {
        std::lock_guard<std::mutex> lock(m_bindMutex);
        if (m_watcher)
            return true;
        // The selection lives on the X server: without one there is nothing to watch.
        if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb") ||
            !QGuiApplication::clipboard()->supportsSelection())
            return false;
        m_callbackThread = std::make_unique<QThread>();
        m_callbackThread->setObjectName(QStringLiteral("WordCaptureCallback"));
        m_callbackContext = std::make_unique<QObject>();
        m_callbackContext->moveToThread(m_callbackThread.get());
        m_callbackThread->start();

        // The watcher and its timer live in the GUI thread, where the clipboard is.
        m_watcher = std::make_unique<QObject>();
        m_timer = new QTimer(m_watcher.get());
        m_timer->setSingleShot(true);
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, m_watcher.get(),
                         [this] { onSelectionChanged(); });
        QObject::connect(m_timer, &QTimer::timeout, m_watcher.get(), [this] { report(); });
        m_watcher->moveToThread(qApp->thread());
        return true;
    }

    bool unbind() override
    {
        std::lock_guard<std::mutex> lock(m_bindMutex);
        if (!m_watcher)
            return false;
        m_watcher.reset(); // its timer with it
        m_timer = nullptr;
        m_callbackThread->quit();
        ThreadSync::wait(m_callbackThread.get());
        m_callbackContext.reset();
        m_callbackThread.reset();
        m_enabled = false;
        return true;
    }

    bool isBound() const override
    {
        std::lock_guard<std::mutex> lock(m_bindMutex);
        return m_watcher != nullptr;
    }

    void setDelay(int ms) override { m_delayMs = std::max(0, ms); }

    int setHighlightReadyCallback(HighlightCallback callback) override
    {
        if (!isBound() || !callback)
            return 0;
        m_callback = callback;
        return 1;
    }

    void removeHighlightReadyCallback(HighlightCallback callback) override
    {
        m_callback.compare_exchange_strong(callback, nullptr);
    }

    int enableHighlightCapture(int enable) override
    {
        if (!isBound())
            return 0;
        m_enabled = enable != 0;
        return 1;
    }

    int getHighlightText2(int, int, const unsigned short** text) override
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_handedOut = m_pending;
        if (m_handedOut.isEmpty())
            return 0;
        if (text)
            *text = m_handedOut.utf16();
        return 1;
    }

private:
    // GUI thread.
    void onSelectionChanged()
    {
        if (!m_enabled || !m_callback)
            return;
        // Our own selection is nobody's highlight.
        if (QGuiApplication::clipboard()->ownsSelection())
            return;
        m_timer->start(m_delayMs.load());
    }

    // GUI thread: the text is read here and handed over under the lock.
    void report()
    {
        const HighlightCallback callback = m_callback.load();
        if (!m_enabled || !callback)
            return;
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        {
            std::lock_guard<std::mutex> lock(m_textMutex);
            m_pending = text;
        }
        const unsigned int point = packPoint(QCursor::pos());
        ThreadSync::post(m_callbackContext.get(), [callback, point] { callback(point, 0); });
    }

    mutable std::mutex m_bindMutex;
    std::unique_ptr<QObject> m_watcher;
    QTimer* m_timer = nullptr;
    std::unique_ptr<QThread> m_callbackThread;
    std::unique_ptr<QObject> m_callbackContext;
    std::atomic<int> m_delayMs{100};
    std::atomic<bool> m_enabled{false};
    std::atomic<HighlightCallback> m_callback{nullptr};

    std::mutex m_textMutex;
    QString m_pending;
    QString m_handedOut;
};

} // namespace

IWordCapture* createPlatformWordCapture()
{
    return new ClipboardWordCapture;
}
