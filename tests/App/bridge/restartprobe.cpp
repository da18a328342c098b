// A program that starts the way Corvane does around the restart: the
// single-instance guard, released before a relaunch, then the event loop. Its
// first run asks for a new UI language through the settings route and agrees
// to the restart prompt; the run that restart starts waits for a "stop" file.
// Every start appends "<pid> <guard outcome>" to starts.log in the folder that
// CORVANE_PROBE_DIR names (also its application folder).

#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/ui/QUIHelper.h"
#include "startup/SingleInstance.h"
#include "util/AppHelper.h"
#include "util/AppRestart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CorvaneRestartProbe"));
    const QString folder = QString::fromLocal8Bit(qgetenv("CORVANE_PROBE_DIR"));
    if (folder.isEmpty())
        return 2;
    AppHelper::setAppDirForTesting(folder);
    QDir().mkpath(folder + QStringLiteral("/config"));
    Configurations::instance().load();

    SingleInstance guard(QCoreApplication::applicationName(), folder);
    const SingleInstance::Outcome outcome = guard.acquire(false);
    {
        QFile log(folder + QStringLiteral("/starts.log"));
        if (!log.open(QIODevice::Append))
            return 2;
        log.write(QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                  (outcome == SingleInstance::First ? "First" : "Refused") + '\n');
    }
    if (outcome != SingleInstance::First)
        return 1;
    AppRestart::setBeforeRelaunch([&guard] { guard.release(); });
    guard.listen();

    const QString marker = folder + QStringLiteral("/restarted");
    QTimer poll;
    if (!QFile::exists(marker)) {
        QFile(marker).open(QIODevice::WriteOnly);
        QUIHelper::setMessageBoxHandler([](const QString&, int) { return 0x4000; });
        QTimer::singleShot(0, [] {
            QMap<QString, QVariant> params{{QStringLiteral("lang"), QStringLiteral("en")}};
            const RouteEntry* entry =
                IDistributor::instance()->find(RouteKind::Query, QStringLiteral("app/setAppSetting"));
            if (entry)
                entry->handler(nullptr, &params);
        });
    } else {
        QObject::connect(&poll, &QTimer::timeout, [folder] {
            if (QFile::exists(folder + QStringLiteral("/stop")))
                QCoreApplication::quit();
        });
        poll.start(50);
        QTimer::singleShot(120000, &QCoreApplication::quit);
    }

    const int result = QApplication::exec();
    AppRestart::setBeforeRelaunch(nullptr);
    // The program's own teardown (the browser, the devices) takes a while,
    // long after the new instance has asked for the guard.
    QThread::msleep(3000);
    guard.release();
    return result;
}
