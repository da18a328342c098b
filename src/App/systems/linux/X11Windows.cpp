// Windows of processes on an X11 desktop, as the window manager announces them
// (EWMH): the client list with each window's _NET_WM_PID, and the active window.
#include "systems/Processes.h"

#include "systems/linux/X11Session.h"

#include <QByteArray>

#include <climits>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A short connection of its own: callers may be on any thread.
struct Connection
{
    Connection()
    {
        const QByteArray name = qgetenv("DISPLAY");
        display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
        if (display)
            registerX11Display(display);
    }
    ~Connection()
    {
        if (!display)
            return;
        forgetX11Display(display);
        XCloseDisplay(display);
    }
    Display* display = nullptr;
};

// The 32-bit items of a property (windows, cardinals); empty when the
// window or the property is missing.
QList<unsigned long> longs(Display* display, Window window, const char* name, Atom type)
{
    QList<unsigned long> items;
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window may be gone by now: the error is trapped, never fatal.
    trapX11Errors(display, [&] {
        if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, False, type, &actualType, &format,
                               &count, &after, &data) != Success)
            data = nullptr;
    });
    if (data && actualType == type && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items << values[i];
    }
    if (data)
        XFree(data);
    return items;
}

// The window's parent; None for a top-level window or one that is gone.
Window parentOf(Display* display, Window window)
{
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Status ok = 0;
    trapX11Errors(display, [&] { ok = XQueryTree(display, window, &root, &parent, &children, &count); });
    if (children)
        XFree(children);
    return ok && parent != root ? parent : None;
}

// Whether `ancestor` is the window or holds it: the input focus is often a
// child of the top-level window.
bool contains(Display* display, Window ancestor, Window window)
{
    for (int depth = 0; window != None && depth < 64; ++depth) {
        if (window == ancestor)
            return true;
        window = parentOf(display, window);
    }
    return false;
}

} // namespace

namespace Processes {

QList<WId> windowsOf(quint32 pid)
{
    QList<WId> windows;
    Connection x;
    if (!x.display)
        return windows;
    const Window root = DefaultRootWindow(x.display);
    for (unsigned long window : longs(x.display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const QList<unsigned long> owner = longs(x.display, Window(window), "_NET_WM_PID", XA_CARDINAL);
        if (!owner.isEmpty() && owner.first() == pid)
            windows << WId(window);
    }
    return windows;
}

bool isForegroundWindow(WId window)
{
    Connection x;
    if (!x.display || window == 0)
        return false;
    const Window root = DefaultRootWindow(x.display);
    const QList<unsigned long> active = longs(x.display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.isEmpty())
        return active.first() == window;
    // No window manager that names the active window: the one with the input focus.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    return focus != None && focus != PointerRoot && contains(x.display, Window(window), focus);
}

QStringList focusedWindowClass()
{
    Connection x;
    if (!x.display)
        return {};
    Window window = None;
    int revert = 0;
    XGetInputFocus(x.display, &window, &revert);
    // The focus is often a child of the top-level window that carries the class.
    for (int depth = 0; window != None && window != PointerRoot && depth < 64; ++depth) {
        XClassHint hint{nullptr, nullptr};
        Status named = 0;
        trapX11Errors(x.display, [&] { named = XGetClassHint(x.display, window, &hint); });
        if (named) {
            QStringList names{QString::fromLocal8Bit(hint.res_name), QString::fromLocal8Bit(hint.res_class)};
            XFree(hint.res_name);
            XFree(hint.res_class);
            return names;
        }
        window = parentOf(x.display, window);
    }
    return {};
}

} // namespace Processes
