#pragma once

// For the loader's test plug-ins: with CORVANE_PLUGIN_TRACE set, the library
// prints when it is opened (with its file) and when its root object is deleted,
// which is what unloading does: Qt keeps plug-in code mapped until the process
// ends, so the root object is the thing to watch.

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace PluginTrace {

inline void print(const char* what, const char* detail)
{
    if (!std::getenv("CORVANE_PLUGIN_TRACE"))
        return;
    std::printf("%s %s\n", what, detail);
    std::fflush(stdout);
}

inline const char* libraryFile()
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&libraryFile), &info) && info.dli_fname ? info.dli_fname : "?";
}

struct Library
{
    Library() { print("open", libraryFile()); }
};

} // namespace PluginTrace

static PluginTrace::Library g_tracedLibrary;
