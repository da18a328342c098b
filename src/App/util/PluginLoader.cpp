#include "PluginLoader.h"

#include "AppHelper.h"
#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "ProxyTestInterface.h"
#include "QsLog.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"

#include <QDebug>
#include <QPluginLoader>

#include <memory>
#include <stdexcept>

namespace PluginLoading {

void* load(const QString& path, const char* iid, QPluginLoader** loader)
{
    auto plugin = std::make_unique<QPluginLoader>(path);
    if (!plugin->load()) {
        // The library's own reason beside it: a missing dependency, a wrong file.
        QLOG_ERROR().noquote() << "PluginLoader Failed to loaded!" << path << "-" << plugin->errorString();
        throw static_cast<std::exception*>(
            new std::runtime_error(QStringLiteral("%1: %2").arg(path, plugin->errorString()).toStdString()));
    }
    QObject* root = plugin->instance();
    void* cast = root ? root->qt_metacast(iid) : nullptr;
    if (!cast) {
        // A file that is not the plug-in asked for stays unloaded.
        plugin->unload();
        throw new CommException(root ? QStringLiteral("Fail to qobject_cast:%1").arg(path)
                                     : QStringLiteral("QPluginLoader instance() is NULL"));
    }
    qDebug() << path << "Loaded!";
    *loader = plugin.release();
    return cast;
}

void unload(QPluginLoader* loader)
{
    if (!loader)
        return;
    loader->unload();
    delete loader;
}

} // namespace PluginLoading

namespace {

// One loader per interface, for the file of that base name in the program's
// folder; Qt's loader adds the platform's prefix and suffix.
template <class Interface> PluginLoader<Interface>& loaderFor(const char* baseName)
{
    static PluginLoader<Interface> loader(AppHelper::appDir() + QLatin1Char('/') + QLatin1String(baseName));
    return loader;
}

} // namespace

PluginLoader<BlueToothHelperInteface>& bleHelperLoader()
{
    return loaderFor<BlueToothHelperInteface>("Vasquen");
}

PluginLoader<ProxyTestInterface>& proxyTestLoader()
{
    return loaderFor<ProxyTestInterface>("Kelvath");
}

PluginLoader<ScreenShotInterface>& screenShotLoader()
{
    return loaderFor<ScreenShotInterface>("Ollimar");
}

PluginLoader<SpeedTestInterface>& speedTestLoader()
{
    return loaderFor<SpeedTestInterface>("Sindrel");
}
