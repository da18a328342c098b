#include "util/AppHelper.h"

#include "QsLog.h"
#include "systems/IOsHelper.h"

#include <QProcess>

#include <memory>

IOsHelper* AppHelper::osHelper()
{
    // Destroyed at exit, which removes every key handler and the hook.
    static const std::unique_ptr<IOsHelper> helper(createPlatformOsHelper());
    return helper.get();
}

bool AppHelper::startProgram(const QString& relative)
{
    if (osHelper()->isProcessRunning(QStringLiteral("in.exe"))) {
        QLOG_DEBUG() << "Vandolir is running";
        return false;
    }
    // Detached, so nothing here waits on the program: the caller's thread (often
    // the GUI thread) never blocks for it.
    const QString path = appDir() + relative;
    if (!QProcess::startDetached(path, QStringList())) {
        QLOG_DEBUG() << "failed to start the program :" << path;
        return false;
    }
    return true;
}
