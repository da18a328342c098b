// Whether a compositing manager runs on the X display: the owner of the
// screen's _NET_WM_CM_S<n> selection, which every such manager takes.
#include "systems/WindowComposition.h"

#include <QByteArray>

#include <X11/Xlib.h>

namespace WindowComposition {
namespace Platform {

bool compositingManagerRunning()
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return false;
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return false;
    // A connection of its own for one question; Qt's stays untouched.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.constData(), False);
    const bool running = atom != None && XGetSelectionOwner(display, atom) != None;
    XCloseDisplay(display);
    return running;
}

} // namespace Platform
} // namespace WindowComposition
