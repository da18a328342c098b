#pragma once

#include "systems/IInputSimulator.h"

#include <QString>

#include <memory>

class WaylandConnection;

// Simulated input into the focused Wayland program through the compositor's
// virtual keyboard (zwp_virtual_keyboard_manager_v1: sway, Hyprland and the
// other wlroots compositors). The keyboard has a keymap of its own that holds
// the keys in use: every character a text needs gets a key of its own, and
// the keymap is sent again where a text needs keys it does not hold. The
// compositor hands the new keymap to the focused program before the keys that
// follow it, so no character waits for a program to catch up.
namespace WaylandKeyboard {

// Null, with why, when the compositor offers no virtual keyboard or no seat.
std::unique_ptr<IInputSimulator> create(std::shared_ptr<WaylandConnection> connection, QString* why);

} // namespace WaylandKeyboard
