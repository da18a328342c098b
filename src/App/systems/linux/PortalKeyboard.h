#pragma once

#include "systems/IInputSimulator.h"

#include <QString>

#include <functional>
#include <memory>

class CompositorKeymap;

// Simulated input through the RemoteDesktop portal of xdg-desktop-portal on
// the session bus (GNOME, KDE Plasma): a remote-desktop session with the
// keyboard, which the user grants once (the portal's restore token keeps the
// grant for the next start), then one keysym press and release per
// character. Characters the compositor's keymap has no key for go through
// the clipboard and the paste keys. Without the grant the text goes to the
// clipboard only, and keys to the fallback simulator.
namespace PortalKeyboard {

struct Setup
{
    // The token of the previous grant; empty at the first start.
    QString restoreToken;
    // Keeps the token of this grant for the next start (any thread).
    std::function<void(const QString& token)> keepToken;
    // The user refused the keyboard or the portal failed: tell the user
    // (called once, in any thread).
    std::function<void(const QString& why)> refused;
    // Puts the text onto the clipboard; false when it did not stick (any thread).
    std::function<bool(const QString& text)> toClipboard;
    // The keys once the portal refused; may be null.
    std::unique_ptr<IInputSimulator> fallback;
    // What the compositor's keymap types; null: everything goes as keysyms.
    std::unique_ptr<CompositorKeymap> keymap;
    // How long typing waits for the user's answer before the text goes to the
    // clipboard.
    int answerWaitMs = 60000;
    // After the paste keys, before the keys that follow: the program reads
    // the clipboard when it gets to the keys.
    int pasteSettleMs = 400;
};

// The session bus has the portal with a RemoteDesktop keyboard; why when not.
bool available(QString* why);

// Starts the session (the portal may ask the user now); the simulator waits
// for the answer where it must.
std::unique_ptr<IInputSimulator> create(Setup setup);

} // namespace PortalKeyboard
