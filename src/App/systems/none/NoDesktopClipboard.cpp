// Builds without the Wayland client library: the program's clipboard is all.
#include "systems/DesktopClipboard.h"

namespace DesktopClipboard {

bool offer(const QString&)
{
    return false;
}

} // namespace DesktopClipboard
