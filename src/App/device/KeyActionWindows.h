#pragma once

#include <QSize>
#include <QString>

class DeviceContext;
struct KeyAction;
class WebWindow;

// The hidden page windows that device logics prepare for their product's key
// actions; a key later hands the window to the main window's showGptDialog,
// which loads the page and shows it. Main thread only (they are widgets).
namespace KeyActionWindows {

// The size of the screen under the cursor (its available part, or all of it)
// times share, truncated; invalid without a screen.
QSize screenShare(double share, bool available);
// A new window for the action, bound to the context, sized (when valid) and
// kept in action->window; a window the action held before is deleted later.
// The window does not load the address it is made with.
WebWindow* preload(KeyAction* action, const QString& address, DeviceContext* context, const QSize& size);
// The pointers' and pod mice's preload: the "searchClick" page of an action
// of kind "2", at 60 % of the available screen.
void preloadSearchPage(DeviceContext* context);

} // namespace KeyActionWindows
