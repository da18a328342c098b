// Calls the plug-in loaders named on the command line against the folder given
// first, prints each outcome, and returns from main the way the program does:
// the plug-ins are unloaded by the static destructors afterwards.
//
//   pluginexit_probe <folder> ble|proxy|screen|speed|speed-pending ...
//
// "speed-pending" leaves a server choice waiting on a silent server at exit.

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

const void* callLoader(const QString& name)
{
    if (name == QLatin1String("ble"))
        return bleHelperLoader().instance;
    if (name == QLatin1String("proxy"))
        return proxyTestLoader().instance;
    if (name == QLatin1String("screen"))
        return screenShotLoader().instance;
    return speedTestLoader().instance;
}

void leaveChoicePending(QTcpServer& silent)
{
    silent.listen(QHostAddress::LocalHost, 0);
    speedTestLoader().instance->chooseServer({QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())});
    speedTestLoader().instance->checkServer(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        AppHelper::setAppDirForTesting(args.value(1));
        QTcpServer silent;
        for (const QString& name : args.mid(2)) {
            try {
                const void* instance = callLoader(name);
                print(QStringLiteral("ok %1 %2").arg(name).arg(quintptr(instance)));
                if (name == QLatin1String("speed-pending"))
                    leaveChoicePending(silent);
            } catch (CommException* e) {
                print(QStringLiteral("fail %1 CommException %2").arg(name, e->message()));
                delete e;
            } catch (std::exception* e) {
                print(QStringLiteral("fail %1 std::exception %2").arg(name, QString::fromUtf8(e->what())));
                delete e;
            }
        }
    }
    print(QStringLiteral("main returned"));
    return 0;
}
