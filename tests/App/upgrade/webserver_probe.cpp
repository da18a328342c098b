// A program that starts the local web server the way Corvane does: its
// settings and logs in the folder CORVANE_PROBE_DIR names (also its
// application folder), then WebServerHelper::start and the event loop until a
// file "stop" appears there. A test kills it outright to leave its server
// behind, as a crash or kill -9 of the program does.

#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/WebServerHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(qgetenv("CORVANE_PROBE_DIR"));
    if (folder.isEmpty())
        return 2;
    AppHelper::setAppDirForTesting(folder);
    Configurations::instance().init();
    WebServerHelper::instance()->start();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [folder] {
        if (QFile::exists(folder + QStringLiteral("/stop")))
            QCoreApplication::quit();
    });
    poll.start(50);
    QTimer::singleShot(120000, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
