#include "PluginLoader.h"

#include "AppHelper.h"
#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "ProxyTestInterface.h"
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
        qDebug() << "PluginLoader Failed to loaded!" << path;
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

// Base names: Qt's loader adds the platform's prefix and suffix.
QString pluginPath(const char* baseName)
{
    return AppHelper::appDir() + QLatin1Char('/') + QLatin1String(baseName);
}

} // namespace

PluginLoader<BlueToothHelperInteface>& bleHelperLoader()
{
    static PluginLoader<BlueToothHelperInteface> loader(pluginPath("Vasquen"));
    return loader;
}

PluginLoader<ProxyTestInterface>& proxyTestLoader()
{
    static PluginLoader<ProxyTestInterface> loader(pluginPath("Kelvath"));
    return loader;
}

PluginLoader<ScreenShotInterface>& screenShotLoader()
{
    static PluginLoader<ScreenShotInterface> loader(pluginPath("Ollimar"));
    return loader;
}

PluginLoader<SpeedTestInterface>& speedTestLoader()
{
    static PluginLoader<SpeedTestInterface> loader(pluginPath("Sindrel"));
    return loader;
}
