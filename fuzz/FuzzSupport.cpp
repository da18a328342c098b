#include "FuzzSupport.h"

#include "QsLog.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <sanitizer/lsan_interface.h>

namespace Fuzz {

namespace {

QString g_appDir;

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The user's own files stay out of reach: the settings store and the token
// key live below HOME and XDG_CONFIG_HOME.
void privateHome(const QString& root)
{
    const QString home = root + QStringLiteral("/home");
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

} // namespace

void init()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/corvane-fuzz-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "fuzz: no temporary folder\n");
        std::abort();
    }
    privateHome(root.path());
    g_appDir = root.path() + QStringLiteral("/app");
    QDir().mkpath(g_appDir + QStringLiteral("/config"));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvane-fuzz";
    static char* argv[] = {name, nullptr};
    {
        // Qt's platform plug-in keeps its screen past the application object.
        __lsan::ScopedDisabler qtOwn;
        // Widgets exist in the program (toasts, message boxes); some error paths reach them.
        // The application object stays to the end of the process: the widgets
        // that device logics show (toasts) are singletons that outlive it, and
        // destroying it under them at exit crashes Qt's thread clean-up.
        new QApplication(argc, argv);
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qInstallMessageHandler(dropMessage);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
    // A message box would wait for a user.
    QUIHelper::setMessageBoxHandler([](const QString&, int) { return 0; });
    AppHelper::setAppDirForTesting(g_appDir);
}

QString appDir()
{
    return g_appDir;
}

void writeAppFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = appDir() + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

void removeAppFile(const QString& relative)
{
    QFile::remove(appDir() + relative);
}

void split(const QByteArray& input, QByteArray* first, QByteArray* rest)
{
    const int zero = input.indexOf('\0');
    *first = zero < 0 ? input : input.left(zero);
    *rest = zero < 0 ? QByteArray() : input.mid(zero + 1);
}

void fail(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "fuzz: %s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

} // namespace Fuzz
