/*
 * Asks for a restart and carries it out as the event loop ends. The connection to aboutToQuit is
 * also the record that a restart is pending, and relaunch() clears it, runs the release hook and
 * starts the executable, in that order.
 */
#include "util/AppRestart.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/ui/QUIHelper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

namespace {

// The Yes answer of the confirmation box.
constexpr int kConfirmed = 0x4000;

std::function<void()>& beforeRelaunch()
{
    static std::function<void()> release;
    return release;
}

QMetaObject::Connection& pending()
{
    static QMetaObject::Connection connection;
    return connection;
}

void relaunch()
{
    QObject::disconnect(pending());
    pending() = QMetaObject::Connection();
    if (beforeRelaunch())
        beforeRelaunch()();
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, QStringList()))
        QLOG_ERROR() << "restart: the program could not be started again:" << program;
}

} // namespace

namespace AppRestart {

bool prompt(bool cleanCache)
{
    const QString text = LangHelper::getUIString(QStringLiteral("ifrestart"),
                                                 QStringLiteral("修改生效需要重启程序，是否重启?"));
    if (QUIHelper::showConfirmBox(text) != kConfirmed)
        return false;
    if (cleanCache)
        Configurations::instance().setCleanCache(true);
    restartAtQuit();
    return true;
}

void restartAtQuit()
{
    // quit() only asks the loop to end and aboutToQuit follows once it has, so connecting
    // afterwards is still in time. It also runs when a restart is already pending.
    QCoreApplication::quit();
    if (isPending() || !QCoreApplication::instance())
        return;
    // Direct, because a queued call would wait for an event loop that is already over.
    pending() = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                 QCoreApplication::instance(), &relaunch, Qt::DirectConnection);
}

bool isPending()
{
    return static_cast<bool>(pending());
}

void setBeforeRelaunch(std::function<void()> release)
{
    beforeRelaunch() = std::move(release);
}

void cancelForTesting()
{
    QObject::disconnect(pending());
    pending() = QMetaObject::Connection();
}

} // namespace AppRestart
