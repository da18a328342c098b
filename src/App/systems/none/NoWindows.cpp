// Windows of processes where no desktop backend was built: none are known.
#include "systems/Processes.h"

namespace Processes {

QList<WId> windowsOf(quint32)
{
    return {};
}

bool isForegroundWindow(WId)
{
    return false;
}

QStringList focusedWindowClass()
{
    return {};
}

} // namespace Processes
