#pragma once

#include <QString>

#include <atomic>
#include <memory>

// The desktop's own clipboard, where the program's clipboard (X11's, through
// Qt) does not reach the desktop's programs: a Wayland compositor shows its
// programs only the Wayland selection, which an X program's clipboard does
// not always become (sway leaves it as it was while no X window has the
// focus).
namespace DesktopClipboard {

// Offers the text as that clipboard's content too, ahead of any key input
// sent after it. Any thread, never waits for the compositor. False when this
// desktop has no such clipboard here (an X11 session, or a compositor without
// the data-control protocol). readAt, when given, takes the time (ms since
// the epoch) of the first read by a program while watching is set.
bool offer(const QString& text, std::shared_ptr<std::atomic<bool>> watching = nullptr,
           std::shared_ptr<std::atomic<qint64>> readAt = nullptr);

} // namespace DesktopClipboard
