// Builds without Qt's X11 extras: the clipboard takes Qt's own time.
#include "systems/ClipboardTime.h"

void refreshClipboardTime() {}
