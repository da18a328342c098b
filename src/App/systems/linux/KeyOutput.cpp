/*
 * Picks the way typed keys leave the program and builds the simulator for it. decide tries the
 * backends in order of preference and gathers the reason each one was passed over; choose logs the
 * outcome, and createPlatformInputSimulator hands over just the simulator. The portal backend also
 * gets callbacks that send settings, toasts and clipboard writes to the main thread, so they can
 * be called from another thread.
 */
#include "systems/linux/KeyOutput.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/control/Toast.h"
#include "util/ClipboardWriter.h"
#include "util/MainThread.h"

#ifdef CORVANE_HAVE_WAYLAND
#include "systems/linux/CompositorKeymap.h"
#include "systems/linux/WaylandConnection.h"
#include "systems/linux/WaylandKeyboard.h"
#endif
#ifdef CORVANE_HAVE_PORTAL
#include "systems/linux/PortalKeyboard.h"
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

#ifdef CORVANE_HAVE_PORTAL
// The clipboard belongs to the main thread: the text is written there and the
// caller waits for it.
bool toClipboard(const QString& text)
{
    // The main thread writes directly: waiting below for work meant for itself would only hold it
    // up.
    if (MainThread::isCurrent())
        return ClipboardWriter::write(text);
    struct Written
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool kept = false;
    };
    // Shared with the queued task, because the wait can time out and return while the task has yet
    // to run; locals captured by reference would be gone by then.
    auto written = std::make_shared<Written>();
    MainThread::run([written, text] {
        const bool kept = ClipboardWriter::write(text);
        std::lock_guard<std::mutex> lock(written->mutex);
        written->kept = kept;
        written->done = true;
        written->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(written->mutex);
    // The predicate covers a write that finished before the wait began, as well as spurious
    // wakeups. After five seconds without an answer kept is still false, so the caller sees a
    // failure even if the write happens later.
    written->cv.wait_for(lock, std::chrono::seconds(5), [&] { return written->done; });
    return written->kept;
}

PortalKeyboard::Setup portalSetup()
{
    PortalKeyboard::Setup setup;
    setup.restoreToken = Configurations::instance().portalRestoreToken;
    setup.keepToken = [](const QString& token) {
        MainThread::run([token] { Configurations::instance().setPortalRestoreToken(token); });
    };
    setup.refused = [](const QString&) {
        MainThread::run([] {
            Toast::instance()->show(Toast::Warning,
                                    LangHelper::getUIString(QStringLiteral("whdjpsrqx"),
                                                            QStringLiteral("未获得键盘输入权限, 识别的文字会放到剪贴板, 请手动粘贴!")),
                                    5000);
        });
    };
    setup.toClipboard = &toClipboard;
    // XTest serves as the portal keyboard's fallback, and the setup owns it.
    setup.fallback.reset(createXTestInputSimulator());
    QString source;
    // A null keymap is allowed and leaves the setup usable; it only changes how characters are
    // sent, as the log lines tell.
    setup.keymap = CompositorKeymap::read(WaylandConnection::shared(), &source);
    if (setup.keymap) {
        QLOG_INFO() << "key output: characters are typed through" << source << "- the others are pasted";
    } else {
        QLOG_WARN() << "key output: no keymap to check characters against, every character is sent as a keysym";
    }
    return setup;
}
#endif

// Either sign is enough: with XDG_SESSION_TYPE=x11 and WAYLAND_DISPLAY=wayland-0 the session still
// counts as Wayland.
bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE").toLower() == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

KeyOutput::Choice decide()
{
    if (!waylandSession())
        return {std::unique_ptr<IInputSimulator>(createXTestInputSimulator()), KeyOutput::Backend::XTest,
                      QStringLiteral("an X11 session")};
    // Collects why each better backend was passed over; the text becomes the reason of whichever
    // later choice is made.
    QStringList why;
#ifdef CORVANE_HAVE_WAYLAND
    if (std::shared_ptr<WaylandConnection> connection = WaylandConnection::shared()) {
        QString refusal;
        if (auto keyboard = WaylandKeyboard::create(connection, &refusal))
            return {std::move(keyboard), KeyOutput::Backend::WaylandKeyboard,
                          QStringLiteral("the compositor's virtual keyboard protocol")};
        why << refusal;
    } else {
        why << QStringLiteral("no Wayland display to connect to");
    }
#else
    why << QStringLiteral("built without the Wayland client library");
#endif
#ifdef CORVANE_HAVE_PORTAL
    QString absent;
    if (PortalKeyboard::available(&absent))
        return {PortalKeyboard::create(portalSetup()), KeyOutput::Backend::Portal,
                      QStringLiteral("the remote-desktop portal (%1)").arg(why.join(QStringLiteral("; ")))};
    why << absent;
#else
    why << QStringLiteral("built without D-Bus");
#endif
    // The last resort always yields a choice, with the reasons joined, such as "no Wayland display
    // to connect to; built without D-Bus".
    return {std::unique_ptr<IInputSimulator>(createXTestInputSimulator()), KeyOutput::Backend::XTest,
                  why.join(QStringLiteral("; "))};
}

} // namespace

namespace KeyOutput {

const char* nameOf(Backend backend)
{
    switch (backend) {
    case Backend::WaylandKeyboard:
        return "Wayland virtual keyboard";
    case Backend::Portal:
        return "remote-desktop portal";
    default:
        return "XTest";
    }
}

Choice choose()
{
    Choice chosen = decide();
    // XTest is the normal choice on X11, so it is worth a warning only in a Wayland session.
    if (chosen.backend == Backend::XTest && waylandSession()) {
        QLOG_WARN() << "key output: XTest on a Wayland desktop, only X programs receive typed text:" << chosen.reason;
    } else {
        QLOG_INFO() << "key output:" << nameOf(chosen.backend) << "-" << chosen.reason;
    }
    return chosen;
}

} // namespace KeyOutput

IInputSimulator* createPlatformInputSimulator()
{
    // Ownership passes to the caller through the raw pointer; the backend and reason are dropped
    // after being logged.
    return KeyOutput::choose().simulator.release();
}
