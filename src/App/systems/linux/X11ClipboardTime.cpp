#include "systems/ClipboardTime.h"

#include <QX11Info>

void refreshClipboardTime()
{
    if (!QX11Info::isPlatformX11())
        return;
    // A round trip on Qt's own connection for the server's time of now.
    const unsigned long now = QX11Info::getTimestamp();
    if (now)
        QX11Info::setAppTime(now);
}
