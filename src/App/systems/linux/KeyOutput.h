#pragma once

#include "systems/IInputSimulator.h"

#include <QString>

#include <memory>

// The key output of a Linux desktop session, chosen once at start from the
// session (XDG_SESSION_TYPE, WAYLAND_DISPLAY):
// - an X11 session: XTest;
// - a Wayland session whose compositor offers the virtual keyboard protocol
//   (sway, Hyprland, the other wlroots compositors): a virtual keyboard of the
//   program's own;
// - another Wayland session with the remote-desktop portal (GNOME, KDE
//   Plasma): the portal's keyboard, granted by the user once;
// - neither: XTest, whose keys reach only the X programs (through Xwayland).
namespace KeyOutput {

enum class Backend { XTest, WaylandKeyboard, Portal };

struct Choice
{
    std::unique_ptr<IInputSimulator> simulator;
    Backend backend = Backend::XTest;
    QString reason;
};

// Chooses and logs the choice.
Choice choose();
const char* nameOf(Backend backend);

} // namespace KeyOutput

// Simulated input through XTest into the X display of DISPLAY; one that
// refuses everything in builds without XTest. Owned by the caller.
IInputSimulator* createXTestInputSimulator();
