#include "systems/KeyboardHook.h"

#include "QsLog.h"
#include "util/ErrorReport.h"
#include "util/MainThread.h"

#include <QCoreApplication>
#include <QMap>
#include <mutex>

#include <algorithm>
#include <iterator>

namespace KeyboardHook {

namespace {

const int kWithheldModifiers[] = {VkControl, VkShift, VkMenu};
const int kWithheld[] = {0x41, 0x42, 0x47, 0x50, 0x55, 0x56, 0x58, 0x59, 0x5A};

// Handlers may be registered from a device's listener thread while the
// procedure runs in the main thread: the table, the hook and the pause flag sit
// under one mutex. Handlers are called outside it, on a copy of the table, so a
// handler may register or unregister handlers itself.
struct State
{
    std::mutex mutex;
    QMap<QString, KeyHandler> handlers;
    std::unique_ptr<IBackend> hook;
    bool paused = false;
    BackendFactory factory = nullptr;
    bool postRoutineAdded = false;
};

// Never destroyed: the OS helper's destructor still unregisters at exit.
State& state()
{
    static State* const s = new State;
    return *s;
}

// How deep this thread is inside procedure(): the backend that delivered the
// event is still on the stack below a handler.
thread_local int t_dispatching = 0;

struct DispatchScope
{
    DispatchScope() { ++t_dispatching; }
    ~DispatchScope() { --t_dispatching; }
};

// Keeps a removed backend until the event loop is back at this level.
class RetiredBackend : public QObject
{
public:
    explicit RetiredBackend(std::unique_ptr<IBackend> backend) : m_backend(std::move(backend)) {}

private:
    std::unique_ptr<IBackend> m_backend;
};

void removeAtExit()
{
    // The backend's socket notifier must go before the application object.
    removeHook();
}

void installHook()
{
    try {
        State& s = state();
        BackendFactory factory;
        bool paused;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.hook)
                return;
            factory = s.factory ? s.factory : &createPlatformBackend;
            paused = s.paused;
        }
        std::unique_ptr<IBackend> backend = factory();
        if (!backend || !backend->install(!paused))
            return; // the next registration tries again
        std::lock_guard<std::mutex> lock(s.mutex);
        s.hook = std::move(backend);
        if (!s.postRoutineAdded && QCoreApplication::instance()) {
            s.postRoutineAdded = true;
            qAddPostRoutine(&removeAtExit);
        }
    }
    // Also when queued from another thread: nothing escapes into the event loop.
    CATCH_REPORT_EXCEPTION
}

void installIfWanted()
{
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        wanted = !state().handlers.isEmpty();
    }
    if (wanted)
        installHook();
}

void removeIfUnwanted()
{
    bool unwanted;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        unwanted = state().handlers.isEmpty();
    }
    if (unwanted)
        removeHook();
}

void applyPause()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.hook)
        s.hook->setWithholding(!s.paused);
}

} // namespace

int plainModifier(int vkCode)
{
    switch (vkCode) {
    case VkLControl:
    case VkRControl:
        return VkControl;
    case VkLShift:
    case VkRShift:
        return VkShift;
    case VkLMenu:
    case VkRMenu:
        return VkMenu;
    default:
        return vkCode;
    }
}

bool TrackedKeyState::isDown(int vkCode) const
{
    switch (vkCode) {
    case VkControl:
        return m_down.count(VkLControl) || m_down.count(VkRControl) || m_down.count(VkControl);
    case VkShift:
        return m_down.count(VkLShift) || m_down.count(VkRShift) || m_down.count(VkShift);
    case VkMenu:
        return m_down.count(VkLMenu) || m_down.count(VkRMenu) || m_down.count(VkMenu);
    default:
        return m_down.count(vkCode) > 0;
    }
}

void TrackedKeyState::apply(const KeyEvent& event)
{
    if (event.message == WmKeyDown || event.message == WmSysKeyDown)
        m_down.insert(event.vkCode);
    else if (event.message == WmKeyUp || event.message == WmSysKeyUp)
        m_down.erase(event.vkCode);
}

bool isWithheldLetter(int vkCode)
{
    return std::find(std::begin(kWithheld), std::end(kWithheld), vkCode) != std::end(kWithheld);
}

const int* withheldLetters(int* count)
{
    *count = int(std::size(kWithheld));
    return kWithheld;
}

const int* withheldModifiers(int* count)
{
    *count = int(std::size(kWithheldModifiers));
    return kWithheldModifiers;
}

bool shouldSwallow(const KeyEvent& event, const IKeyState& keys)
{
    if (event.code != 0)
        return false;
    switch (event.message) {
    case WmKeyDown:
    case WmKeyUp:
    case WmSysKeyDown:
    case WmSysKeyUp:
        break;
    default:
        return false; // character messages never qualify
    }
    if (!isWithheldLetter(event.vkCode))
        return false;
    return std::all_of(std::begin(kWithheldModifiers), std::end(kWithheldModifiers),
                       [&keys](int vk) { return keys.isDown(vk); });
}

int modifierBits(const IKeyState& keys)
{
    int bits = 0;
    if (keys.isDown(VkControl) || keys.isDown(VkLControl))
        bits |= Qt::ControlModifier;
    if (keys.isDown(VkMenu))
        bits |= Qt::AltModifier;
    if (keys.isDown(VkShift))
        bits |= Qt::ShiftModifier;
    return bits;
}

bool procedure(const KeyEvent& event, const IKeyState& keys)
{
    QMap<QString, KeyHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().paused)
            return false;
        handlers = state().handlers;
    }
    const bool swallow = shouldSwallow(event, keys);
    const int bits = modifierBits(keys);
    DispatchScope dispatching;
    try {
        for (auto it = handlers.cbegin(); it != handlers.cend(); ++it) {
            if (it.value())
                it.value()(event.message, event.vkCode, bits);
        }
    }
    CATCH_REPORT_EXCEPTION
    return swallow;
}

void registerHandler(const QString& name, KeyHandler handler)
{
    try {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            state().handlers.insert(name, std::move(handler));
        }
        MainThread::run(&installIfWanted);
    }
    CATCH_REPORT_EXCEPTION
}

void unregisterHandler(const QString& name)
{
    try {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            if (name.isEmpty())
                state().handlers.clear();
            else
                state().handlers.remove(name);
        }
        MainThread::run(&removeIfUnwanted);
    }
    CATCH_REPORT_EXCEPTION
}

void setPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().paused == paused)
            return;
        state().paused = paused;
    }
    MainThread::run(&applyPause);
}

bool isPaused()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().paused;
}

bool isInstalled()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().hook != nullptr;
}

void removeHook()
{
    try {
        std::unique_ptr<IBackend> hook;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            hook = std::move(state().hook);
        }
        if (!hook)
            return;
        hook->remove();
        // A handler that removes the hook runs inside the backend's own event
        // delivery, which still uses the backend after the handler returns.
        if (t_dispatching > 0 && QCoreApplication::instance())
            (new RetiredBackend(std::move(hook)))->deleteLater();
    }
    CATCH_REPORT_EXCEPTION
}

void setBackendFactory(BackendFactory factory)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().factory = factory;
}

} // namespace KeyboardHook
