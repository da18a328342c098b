/*
 * Passes a fatal signal to one installed handler, then lets the default action end the process.
 * install, uninstall and onSignal share the atomic handler pointer, and g_crashing is never
 * cleared, so a handler runs at most once per process.
 */
#include "systems/CrashSignals.h"

#include <atomic>
#include <csignal>

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<CrashSignals::Handler> g_handler{nullptr};
std::atomic<bool> g_crashing{false};

const char* nameOf(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "signal";
}

void onSignal(int sig)
{
    // A crash inside the handler, or in a second thread, goes straight on.
    if (!g_crashing.exchange(true)) {
        if (CrashSignals::Handler handler = g_handler.load())
            handler(nameOf(sig));
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

namespace CrashSignals {

void install(Handler handler)
{
    g_handler.store(handler);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER leaves the signal unblocked inside onSignal, so its raise takes effect at once
    // instead of waiting for onSignal to return.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
}

void uninstall()
{
    g_handler.store(nullptr);
    for (int sig : kSignals)
        std::signal(sig, SIG_DFL);
}

} // namespace CrashSignals
