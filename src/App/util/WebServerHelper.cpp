/*
 * Runs nginx as a child process and watches how it ends. start() creates the QProcess and its
 * handlers on first use, writes site.conf, ends a server left by an earlier run, checks that the
 * port is free and only then launches. stop() sets a flag that the finished handler reads, so a
 * wanted end is not reported as a failure. The port is read from the configuration at each use, so
 * a changed one reaches the server with its next start.
 */
#include "util/WebServerHelper.h"

#include "config/Configurations.h"
#include "systems/PortQuery.h"
#include "systems/Processes.h"
#include "util/AppHelper.h"
#include "util/SafeFile.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>

namespace {

const char kDefaultProgram[] = "/usr/sbin/nginx";
const int kQueryTimeoutMs = 30000;
// Counts for each wait alone: stop() can wait for the start, the polite end and the kill, 15
// seconds in all.
const int kStopMs = 5000;

QString program()
{
    const QString path =
        Configurations::instance().value(QStringLiteral("/Setting/WebServerProgram")).toString();
    return path.isEmpty() ? QString::fromLatin1(kDefaultProgram) : path;
}

// nginx reads the path inside double quotes, where these would end or change it.
bool quotable(const QString& path)
{
    for (const QChar c : path) {
        // Values below 0x20 include line breaks and tabs; blanks and non-ASCII letters may stay in
        // the path.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

WebServerHelper* WebServerHelper::instance()
{
    static WebServerHelper helper;
    return &helper;
}

// After a normal quit the aboutToQuit handler has already cleared the process, so stop() finds
// nothing to do and the delete acts on null.
WebServerHelper::~WebServerHelper()
{
    QLOG_INFO() << "Stop Nginx";
    stop();
    delete process;
}

QString WebServerHelper::runFolder()
{
    return AppHelper::appDir() + QStringLiteral("/InnerWebServer");
}

QString WebServerHelper::pageFolder()
{
    return runFolder() + QStringLiteral("/html");
}

// Used both to launch the server and to recognise one left behind, so both places must keep using
// this same list.
QStringList WebServerHelper::arguments()
{
    return {QStringLiteral("-p"), runFolder() + QLatin1Char('/'), QStringLiteral("-c"),
            AppHelper::appDir() + QStringLiteral("/config/webServer.conf")};
}

void WebServerHelper::endLeftOver()
{
    QFile file(runFolder() + QStringLiteral("/nginx.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    // 32 bytes are ample for a process number and its line break: "1234\n" gives 1234. Empty or
    // non-numeric text and 0 end the attempt.
    const quint32 pid = QString::fromLatin1(file.read(32)).trimmed().toUInt(&ok);
    if (!ok || pid == 0)
        return;
    // A program killed outright (kill -9, a crash) leaves its server running
    // and holding the port.
    switch (Processes::endOwnRun(pid, program(), arguments(), kStopMs)) {
    // The file may be stale and its number may meanwhile belong to an unrelated process, which
    // must be left alone.
    case Processes::Ending::NotOurs:
        QLOG_DEBUG() << "the web server's pid file names no server of ours:" << pid;
        return;
    case Processes::Ending::Ended:
        QLOG_INFO() << "ended the web server an earlier run left behind, pid" << pid;
        return;
    // start() goes on regardless; if the old server still holds the port, the port query there
    // stops the launch.
    case Processes::Ending::StillRunning:
        QLOG_WARN() << "the web server an earlier run left behind does not end, pid" << pid;
        return;
    }
}

bool WebServerHelper::writeSiteConfig()
{
    const int port = Configurations::instance().webServerPort;
    const QString pages = pageFolder();
    if (port <= 0 || port > 65535 || !quotable(pages)) {
        QLOG_WARN() << "web server not started: port" << port << "or page folder" << pages << "unusable";
        return false;
    }
    // This also creates the run folder itself, which site.conf needs.
    QDir().mkpath(runFolder() + QStringLiteral("/temp"));
    const QString site = QStringLiteral("listen 127.0.0.1:%1;\nroot \"%2\";\n").arg(port).arg(pages);
    QString error;
    if (!SafeFile::write(runFolder() + QStringLiteral("/site.conf"), site.toUtf8(), QIODevice::NotOpen,
                         &error)) {
        QLOG_WARN() << "web server not started: site.conf not written:" << error;
        return false;
    }
    return true;
}

void WebServerHelper::start()
{
    // The object is kept for later starts, so the handlers are connected once; connecting them at
    // each start would repeat every message.
    if (!process) {
        process = new QProcess;
        connect(process, &QProcess::readyReadStandardError, this, [this] {
            const QString text = QString::fromLocal8Bit(process->readAllStandardError());
            QLOG_DEBUG() << text;
            // Keeps the last line of the latest non-blank output, so "a\nb\n" leaves "b" for the
            // finished handler to report.
            if (!text.trimmed().isEmpty())
                lastError = text.trimmed().split(QLatin1Char('\n')).last();
        });
        connect(process, &QProcess::stateChanged, this, [](QProcess::ProcessState state) {
            QLOG_DEBUG() << "State Change - "
                         << QMetaEnum::fromType<QProcess::ProcessState>().valueToKey(state);
        });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A program that never started emits no finished signal, so this is the one place to
            // warn about it.
            if (error == QProcess::FailedToStart) {
                QLOG_WARN() << "web server not started:" << program() << process->errorString();
            } else {
                QLOG_DEBUG() << "web server:" << process->errorString();
            }
        });
        // A server that cannot bind its port, or fails later, ends by itself.
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus status) {
                    if (!stopping) {
                        QLOG_WARN() << "the web server ended by itself, exit code" << code
                                    << (status == QProcess::CrashExit ? "(crashed)" : "") << ":" << lastError;
                    }
                });
        // Its process goes while the event loop still exists.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            stop();
            delete process;
            process = nullptr;
        });
    }
    // A process that is still starting counts as well, so two quick calls do not launch two
    // servers.
    if (process->state() != QProcess::NotRunning) {
        QLOG_INFO() << "Nginx runs already";
        return;
    }
    QLOG_DEBUG() << "workingDirectory - " << process->workingDirectory();
    if (!writeSiteConfig())
        return;
    // Must come before the port query, which would otherwise take our own leftover server for
    // another program.
    endLeftOver();
    const int port = Configurations::instance().webServerPort;
    const QString listeners = PortQuery::listeners(port, kQueryTimeoutMs);
    if (PortQuery::listensOn(listeners, port)) {
        QLOG_WARN() << "web server not started: port" << port << "is taken by another program:" << listeners;
        return;
    }
    // stop() leaves the flag set; without this reset a later crash would go unreported.
    stopping = false;
    lastError.clear();
    // Returns at once; a failed launch is reported later through errorOccurred.
    process->start(program(), arguments(), QIODevice::ReadWrite);
    QLOG_INFO() << "Nginx started !";
}

bool WebServerHelper::isRunning(QString& output)
{
    output.clear();
    const int port = Configurations::instance().webServerPort;
    output = PortQuery::listeners(port, kQueryTimeoutMs);
    QLOG_DEBUG() << output;
    if (PortQuery::listensOn(output, port)) {
        QLOG_INFO() << "Nginx is running on port " << port;
        return true;
    }
    QLOG_INFO() << "Nginx is not running";
    return false;
}

void WebServerHelper::stop()
{
    // A server this program did not start is someone else's.
    if (!process || process->state() == QProcess::NotRunning) {
        QLOG_INFO() << "no web server started here";
        return;
    }
    stopping = true;
    // terminate() needs an existing process to signal, so a start under way is awaited first.
    if (process->state() == QProcess::Starting)
        process->waitForStarted(kStopMs);
    process->terminate();
    // The polite signal lets nginx end its workers and remove its pid file; kill() gives it no
    // chance to, so it comes last.
    if (!process->waitForFinished(kStopMs)) {
        process->kill();
        process->waitForFinished(kStopMs);
    }
}
