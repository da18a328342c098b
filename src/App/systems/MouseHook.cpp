/*
 * Turns wheel events passed to procedure into calls of named handlers, and those into Qt signals.
 * registerEvents installs a backend and stores two handlers; procedure picks one by the sign of
 * the wheel delta, and that handler queues a slot which emits the signal. Handlers and backend sit
 * in one State without a lock, so the calls that touch it belong in the main thread.
 */
#include "systems/MouseHook.h"

#include "QsLog.h"
#include "util/ErrorReport.h"

#include <QCoreApplication>
#include <QDebug>

#include <map>

namespace MouseHook {

namespace {

// Used only in the main thread: no lock.
struct State
{
    std::map<QString, std::function<void()>> handlers;
    std::unique_ptr<IBackend> hook;
    BackendFactory factory = nullptr;
    bool postRoutineAdded = false;
};

// Never destroyed: the OS helper's destructor still unregisters at exit.
State& state()
{
    static State* const s = new State;
    return *s;
}

} // namespace

void procedure(const MouseEvent* event, const IButtonState& buttons)
{
    if (!event || event->code != 0 || event->message != WmMouseWheel)
        return;
    try {
        if (!buttons.isLeftButtonDown())
            return;
        // The high word is a signed number: mouseData 0xFF880000 shifts to 0xFF88, which as qint16
        // is -120, a turn down. Without the cast it would be 65416 and count as a turn up.
        const qint16 delta = qint16(event->mouseData >> 16);
        QString name;
        if (delta > 0)
            name = QStringLiteral("LButton_WheelUp");
        else if (delta < 0)
            name = QStringLiteral("LButton_WheelDown");
        else
            return;
        auto it = state().handlers.find(name);
        if (it != state().handlers.end() && it->second)
            it->second();
    }
    CATCH_REPORT_EXCEPTION
}

void setHandler(const QString& name, std::function<void()> handler)
{
    // Replaces a handler already under this name, so registering twice does not make one wheel
    // turn call two.
    state().handlers[name] = std::move(handler);
}

void clearHandlers()
{
    state().handlers.clear();
}

bool install(int* errorCode)
{
    *errorCode = 0;
    State& s = state();
    if (s.hook)
        return true;
    std::unique_ptr<IBackend> backend = (s.factory ? s.factory : &createPlatformBackend)();
    if (!backend) {
        *errorCode = -1;
        return false;
    }
    if (!backend->install()) {
        *errorCode = backend->errorCode();
        return false;
    }
    // Stored only once install() has succeeded, so a failed attempt leaves no hook behind and the
    // next call tries again with a new backend.
    s.hook = std::move(backend);
    if (!s.postRoutineAdded && QCoreApplication::instance()) {
        // The backend's socket notifier must go before the application object.
        s.postRoutineAdded = true;
        qAddPostRoutine(&remove);
    }
    return true;
}

void remove()
{
    // Moved out first, so isInstalled() is already false while the backend is being removed, and a
    // second call finds nothing to do.
    std::unique_ptr<IBackend> hook = std::move(state().hook);
    if (hook)
        hook->remove();
}

bool isInstalled()
{
    return state().hook != nullptr;
}

void setBackendFactory(BackendFactory factory)
{
    state().factory = factory;
}

} // namespace MouseHook

MouseEventHelper* MouseEventHelper::instance()
{
    static MouseEventHelper* helper = new MouseEventHelper(QCoreApplication::instance());
    return helper;
}

MouseEventHelper::MouseEventHelper(QObject* parent) : QObject(parent) {}

MouseEventHelper::~MouseEventHelper()
{
    m_registered = false;
    try {
        MouseHook::remove();
    }
    CATCH_REPORT_EXCEPTION
}

void MouseEventHelper::registerEvents()
{
    m_registered = true;
    try {
        QLOG_DEBUG() << "MouseEventHelper::registerEvents()";
        int code = 0;
        if (MouseHook::install(&code))
            qDebug() << "全局鼠标钩子注册成功";
        else
            qDebug() << "全局鼠标钩子注册失败 code = " << code;

        // Stored even when the install failed, so a later successful install finds the handlers in
        // place.
        MouseHook::setHandler(QStringLiteral("LButton_WheelUp"), [this] {
            QLOG_DEBUG() << "LButton_WheelUp";
            // Queued, so slow receivers of the signal run from the event loop and do not hold up
            // the hook's event delivery.
            QMetaObject::invokeMethod(this, "leftButtonScrollUpFromHook", Qt::QueuedConnection);
        });
        MouseHook::setHandler(QStringLiteral("LButton_WheelDown"), [this] {
            QLOG_DEBUG() << "LButton_WheelDown";
            QMetaObject::invokeMethod(this, "leftButtonScrollDownFromHook", Qt::QueuedConnection);
        });
    }
    CATCH_REPORT_EXCEPTION
}

void MouseEventHelper::leftButtonScrollUpFromHook()
{
    QLOG_DEBUG() << "MouseEventHelper::leftButtonScrollUp from mouse hook thread signals";
    emit leftButtonScrollUp();
}

void MouseEventHelper::leftButtonScrollDownFromHook()
{
    QLOG_DEBUG() << "MouseEventHelper::leftButtonScrollDown from mouse hook thread signals";
    emit leftButtonScrollDown();
}
