#pragma once

#include <QString>
#include <QtPlugin>

class QPluginLoader;

class BlueToothHelperInteface;
class ProxyTestInterface;
class ScreenShotInterface;
class SpeedTestInterface;

namespace PluginLoading {

// Loads the plug-in file and answers its root object cast to the interface of
// that identifier, with the QPluginLoader that now owns the library. Failures
// are thrown as pointers to new exceptions, the caller's to delete:
// std::exception* when the file does not load, CommException* when it has no
// root object or the root lacks the interface. Nothing stays loaded then.
void* load(const QString& path, const char* iid, QPluginLoader** loader);
void unload(QPluginLoader* loader);

} // namespace PluginLoading

// One run-time plug-in reached through its interface. The interface pointer
// comes first, so a holder of the loader reads it directly. The root object
// belongs to the QPluginLoader; the library is unloaded with this object.
template <class Interface> class PluginLoader
{
public:
    explicit PluginLoader(const QString& path)
    {
        // Its header declares the identifier; without it every cast would fail.
        static_assert(sizeof(Interface) > 0, "include the interface's header");
        instance =
            static_cast<Interface*>(PluginLoading::load(path, qobject_interface_iid<Interface*>(), &loader));
    }
    ~PluginLoader() { PluginLoading::unload(loader); }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    Interface* instance = nullptr;
    QPluginLoader* loader = nullptr;
};

// The process-wide loaders, each loading its file from the program's folder on
// first use and kept until exit. They throw as PluginLoading::load does; the
// next call after a failure tries the file again.
PluginLoader<BlueToothHelperInteface>& bleHelperLoader();
PluginLoader<ProxyTestInterface>& proxyTestLoader();
PluginLoader<ScreenShotInterface>& screenShotLoader();
PluginLoader<SpeedTestInterface>& speedTestLoader();
