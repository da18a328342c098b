#include "config/Configurations.h"

#include "QsLog.h"
#include "QsLogDest.h"
#include "config/HotwordKeywordStore.h"
#include "util/AppHelper.h"
#include "util/SafeFile.h"
#include "util/StaleLock.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QtGlobal>

namespace {

// The one log of the process: everything to log.txt, each level band to its own
// file, and the console. Rotation by size, as the settings say.
void initLogging(const Configurations& config)
{
    using namespace QsLogging;
    Logger& logger = Logger::instance();
    logger.setLoggingLevel(static_cast<Level>(config.logLevel));

    const QString logDir = AppHelper::appDir() + QStringLiteral("/logs");
    AppHelper::makeDir(logDir);
    const QDir dir(logDir);
    // 64 bits: a few thousand megabytes do not fit an int.
    const MaxSizeBytes maxSize(static_cast<qint64>(config.logFileMaxSizeM) * 1024 * 1024);
    const MaxOldLogCount maxCount(config.logFileMaxNumber);

    logger.addDestination(DestinationFactory::MakeFileDestination(dir.filePath(QStringLiteral("log.txt")),
                                                                  EnableLogRotation, maxSize, maxCount));
    logger.addDestination(
        DestinationFactory::MakeLevelFileDestination(dir.filePath(QStringLiteral("debug.txt")), TraceLevel,
                                                     DebugLevel, EnableLogRotation, maxSize, maxCount));
    logger.addDestination(
        DestinationFactory::MakeLevelFileDestination(dir.filePath(QStringLiteral("info.txt")), InfoLevel,
                                                     InfoLevel, EnableLogRotation, maxSize, maxCount));
    logger.addDestination(
        DestinationFactory::MakeLevelFileDestination(dir.filePath(QStringLiteral("error.txt")), WarnLevel,
                                                     FatalLevel, EnableLogRotation, maxSize, maxCount));
    logger.addDestination(DestinationFactory::MakeDebugOutputDestination());

    QLOG_INFO() << "Program started";
    QLOG_INFO() << "Built with Qt" << QT_VERSION_STR << "running on " << qVersion()
                << " Quillet version: " << UpgradeHelper::instance()->version();
}

} // namespace

namespace {

bool isSettingsFile(const QString& name)
{
    return name == QLatin1String("quillet.ini");
}

} // namespace

void Configurations::init()
{
    load();
    initLogging(*this);

    // What a run killed while writing the settings left behind: the new file
    // it never renamed into place, and a lock nobody holds any more.
    SafeFile::removeLeftovers(AppHelper::appDir() + QStringLiteral("/config"), isSettingsFile);
    StaleLock::clearIfDead(lockPath());

    // The record folders always live under the application folder, whatever
    // the chosen record path.
    static const char* const folders[] = {
        "/config",    "/config/setting", "/config/uiConfig", "/config/uiConfig/table",
        "/record",    "/record/temp",    "/record/rawdata",  "/Cache",
        "/Cache/cef",
    };
    for (const char* folder : folders)
        AppHelper::makeAppDir(QLatin1String(folder));

    HotwordKeywordStore::instance()->load();
}
