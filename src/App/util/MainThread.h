#pragma once

#include <functional>

// The thread of the application object, where widgets, the settings store and
// the network managers of the main window live.
namespace MainThread {

// True in the application object's thread, and when there is no application
// object (nothing else to hand work to).
bool isCurrent();

// Runs the work now when called in the main thread, else queues it there; it
// then runs once the main thread's event loop gets to it.
void run(std::function<void()> work);

} // namespace MainThread
