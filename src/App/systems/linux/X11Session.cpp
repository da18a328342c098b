/*
 * Keeps one X connection open and feeds its events to a handler, traps X errors per connection,
 * and translates keysyms to virtual-key codes. open() checks XInput, enters the display in the
 * error table and hooks readEvents() to the socket and to the event loop's idle moment; close()
 * undoes this. The process-wide error handler and its mutex-guarded table are shared by all
 * registered connections, including those read on other threads. Trapping resets a connection's
 * entry, runs the requests, syncs and reads the entry back.
 */
#include "systems/linux/X11Session.h"

#include "QsLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <map>
#include <mutex>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

// Errors of our connections are recorded, those of anyone else's (Qt's own,
// when it uses Xlib) go to the handler that was there before. The handler is
// one for the process, and the chord grabs run a connection on a thread of
// their own: the table has a lock.
std::mutex g_errorsMutex;
// Having an entry marks a connection as ours; the value is its first error code, 0 while there is
// none.
std::map<Display*, int> g_firstErrors;
XErrorHandler g_previousHandler = nullptr;

int recordError(Display* display, XErrorEvent* event)
{
    XErrorHandler previous;
    {
        std::lock_guard<std::mutex> lock(g_errorsMutex);
        auto it = g_firstErrors.find(display);
        if (it != g_firstErrors.end()) {
            // Later errors are often consequences of the first, so only the first is kept:
            // BadWindow (3) followed by BadMatch (8) leaves 3.
            if (it->second == 0)
                it->second = event->error_code;
            return 0;
        }
        // Copied under the lock but called after it is released, so a foreign handler never runs
        // with the mutex held.
        previous = g_previousHandler;
    }
    return previous ? previous(display, event) : 0;
}

void installErrorHandler()
{
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    XErrorHandler old = XSetErrorHandler(&recordError);
    // Repeated installs find our own handler in place; storing it as the previous one would make
    // recordError call itself without end on a foreign error.
    if (old != &recordError)
        g_previousHandler = old;
}

void setFirstError(Display* display, int code)
{
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    // Inserts a missing entry as well as resetting one, so trapping also registers the display.
    g_firstErrors[display] = code;
}

} // namespace

void registerX11Display(Display* display)
{
    setFirstError(display, 0);
    installErrorHandler();
}

void forgetX11Display(Display* display)
{
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    g_firstErrors.erase(display);
}

int trapX11Errors(Display* display, const std::function<void()>& requests)
{
    installErrorHandler();
    setFirstError(display, 0);
    requests();
    // X requests are answered asynchronously, so their errors arrive during this round trip at the
    // latest. The mutex must not be held here or during the requests: recordError takes it on this
    // same thread. False keeps queued events for readEvents().
    XSync(display, False);
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    const int code = g_firstErrors[display];
    g_firstErrors[display] = 0;
    return code;
}

X11Session::X11Session(const char* user) : m_user(user) {}

X11Session::~X11Session()
{
    close();
}

bool X11Session::open()
{
    if (m_display)
        return true;
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        m_error = NoDisplayVariable;
        QLOG_WARN() << m_user << "not installed: no X display (DISPLAY is not set)";
        return false;
    }
    Display* display = XOpenDisplay(name.constData());
    if (!display) {
        m_error = CannotOpenDisplay;
        QLOG_WARN() << m_user << "not installed: cannot open the X display" << QString::fromLocal8Bit(name);
        return false;
    }
    int event = 0, error = 0;
    int major = 2, minor = 2;
    // The query takes the version we want and overwrites it with the one the server offers: 2.1 is
    // refused, 2.2 passes. m_xiOpcode is filled before the version is known, hence its reset on
    // failure.
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
        XCloseDisplay(display);
        m_xiOpcode = -1;
        m_error = NoXInput2;
        QLOG_WARN() << m_user << "not installed: the X server has no XInput 2.2";
        return false;
    }
    registerX11Display(display);
    m_display = display;
    m_root = DefaultRootWindow(display);
    m_error = NoError;

    // It has no parent, so close() must delete it; it fires in the thread that called open().
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { readEvents(); });
    // Xlib may have queued events while waiting for a reply; the socket then
    // stays quiet, so look again whenever the loop is about to sleep.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        m_idle =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { readEvents(); });
    return true;
}

void X11Session::close()
{
    if (!m_display)
        return;
    QObject::disconnect(m_idle);
    // Closed from a handler: the notifier may be the one emitting right now.
    m_notifier->setEnabled(false);
    if (m_reading)
        m_notifier->deleteLater();
    else
        delete m_notifier;
    m_notifier = nullptr;
    // Closing does a final sync that can still report errors, so the table entry goes only
    // afterwards.
    XCloseDisplay(m_display);
    forgetX11Display(m_display);
    m_display = nullptr;
}

int X11Session::trapped(const std::function<void()>& requests)
{
    // A nonzero code, so callers see a closed session as a failure.
    if (!m_display)
        return BadImplementation;
    return trapX11Errors(m_display, requests);
}

void X11Session::readEvents()
{
    // A handler may run a nested event loop or call this itself; the flag keeps events from being
    // dispatched inside one another.
    if (!m_display || m_reading)
        return;
    m_reading = true;
    // The handler may close the session, so the pointer is tested again before each event.
    while (m_display && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        const bool xi = event.type == GenericEvent && event.xcookie.extension == m_xiOpcode &&
                        XGetEventData(m_display, &event.xcookie);
        if (m_handler)
            m_handler(event);
        if (xi && m_display)
            XFreeEventData(m_display, &event.xcookie);
    }
    m_reading = false;
}

int vkFromKeysym(unsigned long keysym)
{
    // Both letter cases give one code, as the key is the same: XK_c and XK_C are 0x41 + 2 = 0x43.
    if (keysym >= XK_a && keysym <= XK_z)
        return 0x41 + int(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z)
        return 0x41 + int(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9)
        return 0x30 + int(keysym - XK_0);
    // The keysyms run without gaps, so the offset carries over: F5 is 0x70 + 4 = 0x74.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return 0x70 + int(keysym - XK_F1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return 0x60 + int(keysym - XK_KP_0);
    switch (keysym) {
    case XK_BackSpace:
        return 0x08;
    case XK_Tab:
    // Shift+Tab commonly arrives as this keysym.
    case XK_ISO_Left_Tab:
        return 0x09;
    case XK_Clear:
        return 0x0C;
    case XK_Return:
    case XK_KP_Enter:
        return 0x0D;
    case XK_Pause:
        return 0x13;
    case XK_Caps_Lock:
        return 0x14;
    case XK_Escape:
        return 0x1B;
    case XK_space:
        return 0x20;
    case XK_Prior:
        return 0x21;
    case XK_Next:
        return 0x22;
    case XK_End:
        return 0x23;
    case XK_Home:
        return 0x24;
    case XK_Left:
        return 0x25;
    case XK_Up:
        return 0x26;
    case XK_Right:
        return 0x27;
    case XK_Down:
        return 0x28;
    case XK_Print:
        return 0x2C;
    case XK_Insert:
        return 0x2D;
    case XK_Delete:
        return 0x2E;
    case XK_Help:
        return 0x2F;
    case XK_Super_L:
        return 0x5B;
    case XK_Super_R:
        return 0x5C;
    case XK_Menu:
        return 0x5D;
    case XK_KP_Multiply:
        return 0x6A;
    case XK_KP_Add:
        return 0x6B;
    case XK_KP_Separator:
        return 0x6C;
    case XK_KP_Subtract:
        return 0x6D;
    case XK_KP_Decimal:
        return 0x6E;
    case XK_KP_Divide:
        return 0x6F;
    case XK_Num_Lock:
        return 0x90;
    case XK_Scroll_Lock:
        return 0x91;
    case XK_Shift_L:
        return 0xA0;
    case XK_Shift_R:
        return 0xA1;
    case XK_Control_L:
        return 0xA2;
    case XK_Control_R:
        return 0xA3;
    case XK_Alt_L:
    case XK_Meta_L:
        return 0xA4;
    case XK_Alt_R:
    case XK_Meta_R:
    // AltGr on many layouts, which sits at the right Alt key.
    case XK_ISO_Level3_Shift:
        return 0xA5;
    case XF86XK_AudioMute:
        return 0xAD;
    case XF86XK_AudioLowerVolume:
        return 0xAE;
    case XF86XK_AudioRaiseVolume:
        return 0xAF;
    case XF86XK_AudioNext:
        return 0xB0;
    case XF86XK_AudioPrev:
        return 0xB1;
    case XF86XK_AudioStop:
        return 0xB2;
    case XF86XK_AudioPlay:
    case XF86XK_AudioPause:
        return 0xB3;
    // Punctuation is matched by its unshifted US symbol; XK_colon, for instance, gives 0.
    case XK_semicolon:
        return 0xBA;
    case XK_equal:
        return 0xBB;
    case XK_comma:
        return 0xBC;
    case XK_minus:
        return 0xBD;
    case XK_period:
        return 0xBE;
    case XK_slash:
        return 0xBF;
    case XK_grave:
        return 0xC0;
    case XK_bracketleft:
        return 0xDB;
    case XK_backslash:
        return 0xDC;
    case XK_bracketright:
        return 0xDD;
    case XK_apostrophe:
        return 0xDE;
    default:
        return 0;
    }
}
