#include "util/AppHelper.h"

#include "QsLog.h"
#include "systems/IOsHelper.h"

#include <QProcess>

#include <atomic>
#include <memory>

namespace {

std::atomic<IOsHelper*> g_testOsHelper{nullptr};

} // namespace

void AppHelper::setOsHelperForTesting(IOsHelper* helper)
{
    g_testOsHelper.store(helper);
}

IOsHelper* AppHelper::osHelper()
{
    if (IOsHelper* helper = g_testOsHelper.load())
        return helper;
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
