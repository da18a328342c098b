#pragma once

#include <functional>

// The restart that a change of the UI language, a cache clean-up or a new AI
// page list asks for: the event loop ends and, as the application is about to
// quit, the program's own executable starts again, detached and without
// arguments (so visible). None of the tray quit action's steps run on this path.
// Main thread only.
namespace AppRestart {

// The confirmation box with the UI text "ifrestart". With a yes: the
// clean-cache flag when asked, then restartAtQuit(). True when the user agreed.
bool prompt(bool cleanCache);

// Ends the event loop and starts the program again as it ends. A second call
// while one is pending changes nothing: one new instance per run.
void restartAtQuit();
bool isPending();

// What must be let go before the new instance starts, or the new one finds it
// held and gives up: the single-instance guard. Set by start-up.
void setBeforeRelaunch(std::function<void()> release);

// Tests: forget a pending restart, so the test program does not start itself
// again at its end.
void cancelForTesting();

} // namespace AppRestart
