#pragma once

// The signals that end a program in a crash (bad memory access, illegal
// instruction, arithmetic fault, abort), as the crash reporter catches them.
namespace CrashSignals {

using Handler = void (*)(const char* signalName);

// Calls the handler once, in the crashing thread, on the first crash signal;
// then the signal's default action ends the process as it would have.
void install(Handler handler);
// Back to the default actions.
void uninstall();

} // namespace CrashSignals
