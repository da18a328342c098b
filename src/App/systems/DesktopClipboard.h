#pragma once

#include <QString>

// The desktop's own clipboard, where the program's clipboard (X11's, through
// Qt) does not reach the desktop's programs: a Wayland compositor shows its
// programs only the Wayland selection, which an X program's clipboard does
// not always become (sway leaves it as it was while no X window has the
// focus).
namespace DesktopClipboard {

// Offers the text as that clipboard's content too, ahead of any key input
// sent after it. Any thread, never waits for the compositor. False when this
// desktop has no such clipboard here (an X11 session, or a compositor without
// the data-control protocol).
bool offer(const QString& text);

} // namespace DesktopClipboard
