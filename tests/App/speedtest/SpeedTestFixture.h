#pragma once

// Shared by the server choice and proxy list tests: an application folder with
// its settings file and the plug-ins the program loads from it (Sindrel as
// built, the recording connection tester as Kelvath), the settings file as
// another program reads it, and the recording plug-in's calls.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "ProxyTestInterface.h"

#include "config/Configurations.h"
#include "util/PluginLoader.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QVariantMap>

namespace SpeedTest {

class AppFolder : public TestSupport::AppDirScope
{
public:
    // values: INI keys ("Setting/AppServer") and their values.
    explicit AppFolder(const QVariantMap& values, bool withPlugins = true)
    {
        makeDir("/config");
        {
            QSettings settings(filePath("/config/quillet.ini"), QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        Configurations::instance().load();
        if (withPlugins) {
            QFile::copy(QStringLiteral(SINDREL_PLUGIN), filePath("/libSindrel.so"));
            QFile::copy(QStringLiteral(RECORDING_PLUGIN), filePath("/libKelvath.so"));
        }
    }

    // The value as Python's configparser reads the file; "<absent>" without it.
    QString iniValue(const QString& section, const QString& key) const
    {
        QProcess python;
        python.start("python3", {"-c",
                                 "import configparser, sys\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.read(sys.argv[1], encoding='utf-8')\n"
                                 "print(c.get(sys.argv[2], sys.argv[3], fallback='<absent>'))",
                                 filePath("/config/quillet.ini"), section, key});
        python.waitForFinished(10000);
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    }
};

// The recording plug-in, loaded (once per process) on first use.
inline QObject* recordingPlugin()
{
    return proxyTestLoader().instance;
}

inline QStringList pluginCalls()
{
    return recordingPlugin()->property("calls").toStringList();
}

inline void clearPluginCalls()
{
    recordingPlugin()->setProperty("calls", QStringList());
}

} // namespace SpeedTest
