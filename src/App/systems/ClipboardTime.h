#pragma once

// Brings this program's window-system clock up to date before it takes the
// clipboard. X11 ignores a new owner whose time is older than the current
// owner's, and a program in the tray sees few events that would move its
// clock on: a copy the user just made elsewhere would keep the clipboard.
// Main thread only; nothing to do elsewhere.
void refreshClipboardTime();
