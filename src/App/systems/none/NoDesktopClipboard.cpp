// Builds without the Wayland client library: the program's clipboard is all.
#include "systems/DesktopClipboard.h"

namespace DesktopClipboard {

bool offer(const QString&, std::shared_ptr<std::atomic<bool>>, std::shared_ptr<std::atomic<qint64>>)
{
    return false;
}

} // namespace DesktopClipboard
