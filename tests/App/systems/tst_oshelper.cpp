/*
 * Runs the Linux OS helper against real files, processes and a sound server: auto start, the
 * start-up shortcut, desktop entries, process names and the microphone checks. Tests redirect the
 * helper by environment variables, set for a scope and pointing at temporary folders or fixtures,
 * before they call it. Results are then read back on a second path, such as the stored value, the
 * desktop entry, the toast or the log. The toast dialog and the log collector are shared by all
 * tests, so init() resets them before each one.
 */
#include "AppDirScope.h"
#include "HookTestUtil.h"
#include "TestMain.h"
#include "TestSupport.h"

#include "qui/control/Toast.h"
#include "systems/Processes.h"
#include "systems/ShortcutManager.h"
#include "systems/linux/DesktopEntry.h"
#include "systems/linux/OsHelperLinux.h"
#include "systems/linux/ProcFs.h"
#include "systems/linux/SettingsStore.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// Has a blank in a folder name and in the file name, so a command line that leaves out the quotes
// would fall apart into several words.
const QString kBlankPath = QStringLiteral("/opt/Corvane Desktop/bin/Corvane App");
const QColor kInfoColour(153, 153, 153, 200);
const QColor kErrorColour(255, 81, 81, 200);

// Points XDG_CONFIG_HOME (the store and the autostart folder) at a fresh
// folder while it lives.
class ConfigHome
{
public:
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir m_dir;
    // Must stay below m_dir: members are built in order, so the folder exists when the variable is
    // set, and they go in reverse, so the variable is restored before the folder is deleted.
    HookTest::EnvScope m_env{"XDG_CONFIG_HOME", m_dir.path().toLocal8Bit()};
};

// Opens the store anew each time, so it shows what was really saved. An absent value and a store
// that cannot be read both give an empty string.
QString stored()
{
    return SettingsStore::open(OsHelperLinux::runKeyPath())
        ->value(QCoreApplication::applicationName())
        .toString();
}

// Puts a value in place as if from an earlier start; sync() writes it out before the helper reads
// the store.
void store(const QString& value)
{
    auto s = SettingsStore::open(OsHelperLinux::runKeyPath());
    s->setValue(QCoreApplication::applicationName(), value);
    s->sync();
}

// The dialog keeps its last text. Emptying it lets a test take an empty text as proof that no
// notice was shown.
void clearToast()
{
    Toast::instance()->dialog()->showMessage(1, QString());
    Toast::instance()->dialog()->hide();
}

QString toastText()
{
    return Toast::instance()->dialog()->text();
}

QColor toastColour()
{
    return Toast::instance()->dialog()->palette().color(QPalette::Window);
}

// A sound server of our own in a private runtime folder, ended with the object.
class SoundServer
{
public:
    bool start()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        // Without the program nothing has been changed yet, neither the environment nor a process.
        if (pulseaudio.isEmpty() || !m_runtime.isValid())
            return false;
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        // PULSE_SERVER takes precedence over the socket in the runtime folder, so clients would
        // otherwise go to another server.
        qunsetenv("PULSE_SERVER");
        // -D puts the server in the background, -n skips the default start-up script so that just
        // the modules named here load, and the idle time of -1 keeps it alive with no client. The
        // null sink and null source stand in for sound hardware.
        const int rc = QProcess::execute(pulseaudio, {"-D", "-n", "--exit-idle-time=-1",
                                                      "--load=module-native-protocol-unix",
                                                      "--load=module-null-sink sink_name=testsink",
                                                      "--load=module-null-source source_name=testmic"});
        if (rc != 0)
            return false;
        // The server may not answer at once, so it is asked up to 50 times with 100 ms between,
        // about 5 s in all.
        for (int i = 0; i < 50; ++i) {
            // testmic becomes the default source, so the mute and volume commands in the test act
            // on the device that the helper looks at.
            if (pactl({"info"}) == 0)
                return pactl({"set-default-source", "testmic"}) == 0;
            QTest::qWait(100);
        }
        return false;
    }
    ~SoundServer()
    {
        // Read before the server is told to exit, as the file may be gone afterwards.
        const QByteArray pid = TestSupport::readFile(m_runtime.path() + "/pulse/pid").trimmed();
        pactl({"exit"});
        if (!pid.isEmpty()) {
            // The server runs in the background and is no child that could be waited for, so its
            // folder in /proc shows whether it is still there. It gets about 5 s before it is
            // killed.
            for (int i = 0; i < 50 && QFile::exists("/proc/" + QString::fromLatin1(pid)); ++i)
                QTest::qWait(100);
            if (QFile::exists("/proc/" + QString::fromLatin1(pid)))
                QProcess::execute("kill", {"-9", QString::fromLatin1(pid)});
        }
        if (!m_oldRuntime.isNull())
            qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }
    static int pactl(const QStringList& args) { return QProcess::execute(QStringLiteral("pactl"), args); }

private:
    // Holds the server's socket and pid file. Members go after the destructor's body, so the
    // folder is deleted once the server has been ended.
    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;
};

// The clients that connected to the server since the last look, taken and
// left unanswered (they go with the server). Their connections wait in the
// listening socket even when the client is gone.
int connectionsTaken(QLocalServer& server)
{
    int taken = 0;
    // A timeout of 0 looks without waiting, so the loop ends as soon as the queue is empty.
    while (server.waitForNewConnection(0)) {
        // Takes the connection off the queue, so the next call counts new clients only. The socket
        // belongs to the server object.
        server.nextPendingConnection();
        ++taken;
    }
    return taken;
}

} // namespace

class TestOsHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The application name is the key under which stored() and store() find the auto-start
        // value, and it also appears in the logged line.
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
        HookTest::installLog();
    }
    void init()
    {
        // Set up again for each test because shortcutCreateAndRemove() leaves the logger at error
        // level, which would hide lines that later tests look for.
        HookTest::installLog();
        clearToast();
    }

    // --- Auto start ------------------------------------------------------------------

    void enablingWritesQuotedValueAndValidEntry()
    {
        ConfigHome home;
        OsHelperLinux os(kBlankPath);
        QVERIFY(!os.isAutoStart());
        // The second argument asks for a notice; with false the toast stays empty, as checked
        // below.
        QVERIFY(os.setAutoStart(true, false));
        QCOMPARE(stored(), "\"" + kBlankPath + "\" -h");
        QVERIFY(os.isAutoStart());
        QVERIFY(toastText().isEmpty());
        const QStringList log = HookTest::takeLog();
        QVERIFY(HookTest::logHas(log, "[setAutoStart] setting:"));
        QVERIFY(HookTest::logHas(log, ", path : \"" + kBlankPath + "\" ,application_name: \"Corvane\""));

        // The link's file name is fixed and does not follow the application name, which is Corvane
        // here.
        const QString link = home.path("autostart/Quillet.desktop");
        QCOMPARE(ShortcutManager::linkPath(), link);
        DesktopEntry entry;
        QVERIFY(entry.load(link));
        // Reading the entry back gives exactly two words, although the path itself contains
        // blanks.
        QCOMPARE(entry.execArguments(), (QStringList{kBlankPath, "-h"}));
        QCOMPARE(entry.value("Exec"), "\"" + kBlankPath + "\" -h");

        QProcess validate;
        // The validator's path comes from the environment. If it is not set, the process does not
        // start and the wait below fails.
        validate.start(QString::fromLocal8Bit(qgetenv("CORVANE_DESKTOP_FILE_VALIDATE")), {link});
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
        QVERIFY2(validate.readAll().isEmpty(), "no warnings either");
    }

    void enablingWhenAlreadySetKeepsTheValue()
    {
        ConfigHome home;
        OsHelperLinux os(kBlankPath);
        store(os.runValue());
        QVERIFY(os.setAutoStart(true, false));
        QCOMPARE(stored(), os.runValue());
        QVERIFY(toastText().isEmpty()); // no notice asked for
        QVERIFY(ShortcutManager::exists());

        // An unquoted value of an older start is written anew.
        store(kBlankPath + " -h");
        // The path has blanks, so the unquoted text differs from runValue() and does not count as
        // already set.
        QVERIFY(os.setAutoStart(true, false));
        QCOMPARE(stored(), os.runValue());
    }

    void enablingWithRefusedStoreButLinkSucceeds()
    {
        ConfigHome home;
        QVERIFY(QDir().mkpath(SettingsStore::filePath())); // a folder where the store file should be
        OsHelperLinux os(kBlankPath);
        // The link alone is enough for success: the value cannot be saved, which shows only in the
        // log, while the user gets the ordinary success notice.
        QVERIFY(os.setAutoStart(true, true));
        QVERIFY(stored().isEmpty());
        QVERIFY(ShortcutManager::exists());
        QCOMPARE(toastText(), QStringLiteral("自启动设置成功"));
        QCOMPARE(toastColour(), kInfoColour);
        QVERIFY(HookTest::logHas(HookTest::takeLog(), "[setAutoStart] Failed to add setting"));
    }

    void enablingFailsWhenNothingCanBeWritten()
    {
        ConfigHome home;
        QVERIFY(QDir().mkpath(SettingsStore::filePath()));
        // A plain file where the autostart folder belongs keeps the link from being created, and
        // the store is already blocked, so both ways fail.
        QVERIFY(TestSupport::writeFile(home.path("autostart"), "not a folder"));
        OsHelperLinux os(kBlankPath);
        QVERIFY(!os.setAutoStart(true, true));
        QCOMPARE(toastText(), QStringLiteral("自启动设置失败, 请检测设置是否被系统软件拦截"));
        QCOMPARE(toastColour(), kErrorColour);
        const QStringList log = HookTest::takeLog();
        QVERIFY(HookTest::logHas(log, "[setAutoStart] StartupLink doesn't exist!"));
        QVERIFY(HookTest::logHas(log, "Create Short cut Failed"));
    }

    void disablingFailsWhileTheLinkStays()
    {
        ConfigHome home;
        OsHelperLinux os(kBlankPath);
        store(os.runValue());
        // A link that cannot be deleted: a non-empty folder in its place.
        QVERIFY(QDir().mkpath(home.path("autostart/Quillet.desktop/x")));
        // Disabling needs both parts gone. The value is removed, but the link that stays makes the
        // result false and brings the error notice.
        QVERIFY(!os.setAutoStart(false, true));
        QVERIFY(stored().isEmpty()); // the value went all the same
        QCOMPARE(toastText(), QStringLiteral("自启动取消失败, 请检测设置是否被系统软件拦截"));
        QCOMPARE(toastColour(), kErrorColour);
        QVERIFY(HookTest::logHas(HookTest::takeLog(), "[setAutoStart] Failed to remove startup link!"));
    }

    void disablingRemovesBoth()
    {
        ConfigHome home;
        OsHelperLinux os(kBlankPath);
        QVERIFY(os.setAutoStart(true, false));
        // The link and the value must both go here; the notice is asked for this time, so its text
        // and colour can be checked.
        QVERIFY(os.setAutoStart(false, true));
        QVERIFY(stored().isEmpty());
        QVERIFY(!ShortcutManager::exists());
        QVERIFY(!os.isAutoStart());
        QCOMPARE(toastText(), QStringLiteral("自启动取消成功"));
        QCOMPARE(toastColour(), kInfoColour);
        QVERIFY(HookTest::logHas(HookTest::takeLog(), "[setAutoStart] remove setting:"));
        // Nothing left to remove: still done.
        QVERIFY(os.setAutoStart(false, false));
    }

    void autoStartOfTheProcessWideHelper()
    {
        ConfigHome home;
        IOsHelper* os = AppHelper::osHelper();
        // The helper is made once, so a second call gives the same object.
        QCOMPARE(AppHelper::osHelper(), os);
        QVERIFY(os->setAutoStart(true, false));
        // This helper was given no path, so it writes that of the running program.
        QCOMPARE(stored(), "\"" + QCoreApplication::applicationFilePath() + "\" -h");
        QVERIFY(os->setAutoStart(false, false));
    }

    // --- The start-up shortcut -------------------------------------------------------

    void shortcutCreateAndRemove()
    {
        ConfigHome home;
        // At this level the success message still comes through, which the counts below rely on;
        // at error level, further down, it does not.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::WarnLevel);
        QVERIFY(ShortcutManager::create(L"/usr/bin/corvane", L""));
        // Creating again replaces the link: one file in the folder, not a second beside it.
        QVERIFY(ShortcutManager::create(L"/usr/bin/corvane", L""));
        QCOMPARE(QDir(home.path("autostart")).entryList(QDir::Files), QStringList{"Quillet.desktop"});
        DesktopEntry entry;
        QVERIFY(entry.load(ShortcutManager::linkPath()));
        // Empty arguments add no word, so the command is the program alone.
        QCOMPARE(entry.execArguments(), QStringList{"/usr/bin/corvane"});
        QStringList log = HookTest::takeLog();
        QCOMPARE(log.filter("Create Short cut").size(), 2);
        // Both counts are 2, so each creation logged one line and it was the success one.
        QCOMPARE(log.filter("Create Short cut Succeeded").size(), 2);

        // An empty target is refused before anything is written, with a single line in the log.
        QVERIFY(!ShortcutManager::create(std::wstring(), L"-h"));
        QCOMPARE(HookTest::takeLog().filter("Create Short cut").size(), 1); // "... Failed" only
        QVERIFY(ShortcutManager::remove());
        QVERIFY(!ShortcutManager::exists());
        // With no link there, removal reports false, whereas setAutoStart(false, ...) counts the
        // same state as done.
        QVERIFY(!ShortcutManager::remove());

        // A refused save: a folder stands where the link goes.
        QVERIFY(QDir().mkpath(home.path("autostart/Quillet.desktop")));
        HookTest::takeLog();
        QVERIFY(!ShortcutManager::create(L"/usr/bin/corvane", L"-h"));
        log = HookTest::takeLog().filter("Create Short cut");
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().contains("Create Short cut Failed"));
        // Clears the folder out of the way, so that the creation below can succeed and its silence
        // in the log is due to the level.
        QVERIFY(QDir().rmdir(home.path("autostart/Quillet.desktop")));

        QsLogging::Logger::instance().setLoggingLevel(QsLogging::ErrorLevel);
        QVERIFY(ShortcutManager::create(L"/usr/bin/corvane", L"-h"));
        QVERIFY(HookTest::takeLog().filter("Create Short cut").isEmpty());
    }

    void execQuoting_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("exec");

        // The program is put in quotes even when it needs none; later words get them only when
        // they contain something special.
        QTest::newRow("plain") << QStringList{"/usr/bin/corvane", "-h"} << "\"/usr/bin/corvane\" -h";
        QTest::newRow("blanks") << QStringList{"/opt/a b/c", "x y"} << "\"/opt/a b/c\" \"x y\"";
        // Two layers of escaping: quoting turns a double quote into a backslash and a quote, then
        // the desktop file's string rules double that backslash. The file thus holds two
        // backslashes before the quote.
        QTest::newRow("double quote")
            << QStringList{"/opt/say\"hi\"", "-h"} << "\"/opt/say\\\\\"hi\\\\\"\" -h";
        // Through the same two layers one backslash becomes two and then four. The C++ literal
        // doubles them once more, which gives the eight seen here.
        QTest::newRow("backslash") << QStringList{"/opt/back\\slash"} << "\"/opt/back\\\\\\\\slash\"";
        QTest::newRow("dollar and backtick")
            << QStringList{"/opt/$HOME`x`"} << "\"/opt/\\\\$HOME\\\\`x\\\\`\"";
        // A percent sign starts a field code in Exec, so a literal one is written twice, inside
        // quotes or not.
        QTest::newRow("percent") << QStringList{"/opt/100%", "50%"} << "\"/opt/100%%\" 50%%";
        QTest::newRow("reserved characters")
            << QStringList{"/p", "a;b", "~", "#"} << "\"/p\" \"a;b\" \"~\" \"#\"";
    }
    void execQuoting()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, exec);
        const QString value = DesktopEntry::execValue(words.first(), words.mid(1));
        QCOMPARE(value, exec);
        // The way back, layer by layer: unescape() undoes the string rules, then splitExec()
        // undoes the quotes and the doubled percent signs. The words must come out unchanged.
        QCOMPARE(DesktopEntry::splitExec(DesktopEntry::unescape(value)), words);
    }

    // --- Installed programs ----------------------------------------------------------

    void installedProgramsFromDesktopEntries()
    {
        const QString fixtures = TestSupport::sourceDir() + "/tests/App/systems/fixtures";
        HookTest::EnvScope dataHome("XDG_DATA_HOME", (fixtures + "/user").toLocal8Bit());
        // The closing slash of the first folder and the second folder, which does not exist, must
        // both be tolerated.
        HookTest::EnvScope dataDirs("XDG_DATA_DIRS", (fixtures + "/system/:/nonexistent").toLocal8Bit());

        OsHelperLinux os;
        const QVector<SoftwareInfo> list = os.installedSoftware();
        QStringList got;
        for (const SoftwareInfo& s : list)
            got << s.name + "|" + s.path + "|" + s.installLocation;
        // Looked up here because the folder of sh differs between systems.
        const QString sh = QStandardPaths::findExecutable("sh");
        // The whole command, field codes removed; a program named without
        // its folder is found on PATH.
        QCOMPARE(got,
                 (QStringList{
                     "Text Editor|\"/opt/My Editor/bin/editor\" --new-window|/opt/My Editor", // the user's
                     "Image Viewer|/usr/bin/viewer|",                     // from a sub-folder
                     "visual c tools|/usr/bin/vctools|",                  // lower case stays
                     "Shell Greeting|" + sh + " -c \"echo \\\"hi\\\"\"|", // arguments kept
                 }));
    }

    // What the list names is what starts: commands through sh, env or a
    // launcher such as flatpak run with their arguments, in the entry's folder.
    void installedProgramsStartWithTheirArguments()
    {
        TestSupport::TempAppDir dir;
        const QString apps = dir.filePath("data/applications");
        QVERIFY(QDir().mkpath(apps) && QDir().mkpath(dir.filePath("bin")) &&
                QDir().mkpath(dir.filePath("work")));
        // A stand-in launcher on PATH that notes what it was asked to run, and where.
        const QString flatpak = dir.filePath("bin/flatpak");
        // Writes its working folder and its arguments to a file, so the test can check both with
        // one comparison.
        QVERIFY(TestSupport::writeFile(flatpak, "#!/bin/sh\necho \"$PWD $*\" > \"$CORVANE_OUT/flatpak\"\n"));
        QVERIFY(QFile::setPermissions(flatpak, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        const auto entry = [&](const QString& file, const QString& name, const QString& exec,
                               const QString& path = QString()) {
            QByteArray text =
                "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
            if (!path.isEmpty())
                text += "Path=" + path.toUtf8() + "\n";
            QVERIFY(TestSupport::writeFile(apps + "/" + file, text));
        };
        // The field code is added after execValue(), which would have doubled its percent sign and
        // made it plain text.
        entry("shell.desktop", "Shell",
              DesktopEntry::execValue("sh", {"-c", "echo shell > '" + out + "/shell'"}) + " %U");
        // The assignment contains a blank, so "from env" arrives whole only if the word stays in
        // one piece from the entry to the started process.
        entry("env.desktop", "Env",
              DesktopEntry::execValue("env", {"CORVANE_MARK=from env", "sh", "-c",
                                              "echo \"$CORVANE_MARK\" > '" + out + "/env'"}) +
                  " %f");
        // Only the percent codes are to vanish; the @@ marks are flatpak's own arguments and must
        // reach it. The last argument is the folder to start in.
        entry("flatpak.desktop", "Flatpak", "flatpak run --branch=stable org.example.App %U @@u %u @@",
              dir.filePath("work"));

        HookTest::EnvScope dataHome("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        // Hides the machine's own entries, so that the count of 3 below is exact.
        HookTest::EnvScope dataDirs("XDG_DATA_DIRS", "/nonexistent");
        // The test folder comes first, so its flatpak wins over an installed one, while the rest
        // of the path still finds sh and env. The old value is read before the scope unsets the
        // variable, as arguments are evaluated before the constructor runs.
        HookTest::EnvScope path("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toLocal8Bit());
        HookTest::EnvScope outVar("CORVANE_OUT", out.toLocal8Bit());
        OsHelperLinux os;
        const QVector<SoftwareInfo> list = os.installedSoftware();
        QCOMPARE(list.size(), 3);
        for (const SoftwareInfo& s : list)
            QVERIFY2(Processes::startCommand(s.path, s.installLocation), qPrintable(s.path));
        // The programs run on their own, so the files appear later. Comparing the content, and not
        // just the existence, also waits out a file that is still empty.
        QTRY_COMPARE(TestSupport::readFile(out + "/shell"), QByteArray("shell\n"));
        QTRY_COMPARE(TestSupport::readFile(out + "/env"), QByteArray("from env\n"));
        QTRY_COMPARE(TestSupport::readFile(out + "/flatpak"),
                     (dir.filePath("work") + " run --branch=stable org.example.App @@u @@\n").toUtf8());
        QVERIFY(!Processes::startCommand(QString()));
    }

    void localizedNames_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::newRow("zh_CN") << "zh_CN" << QStringLiteral("文本编辑器");
        QTest::newRow("de_AT falls back to de") << "de_AT.UTF-8"
                                                << "Texteditor";
        QTest::newRow("fr has none") << "fr_FR"
                                     << "Text Editor";
        QTest::newRow("C") << "C"
                           << "Text Editor";
    }
    void localizedNames()
    {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        DesktopEntry entry;
        QVERIFY(entry.load(TestSupport::sourceDir() +
                           "/tests/App/systems/fixtures/user/applications/editor.desktop"));
        // The locale is passed in and not taken from the environment. "de_AT.UTF-8" loses its
        // encoding and then its country before it finds "de".
        QCOMPARE(entry.localeString("Name", locale), name);
    }

    // --- Store values ----------------------------------------------------------------

    void registryValuesCountSubkeys()
    {
        ConfigHome home;
        OsHelperLinux os;
        QVERIFY(!os.hasRegistryValues("HKEY_CURRENT_USER\\Software\\Test"));
        {
            // The block ends the store object, which saves the value before the next check reads
            // it.
            auto s = SettingsStore::open("HKEY_CURRENT_USER\\Software\\Test\\Sub");
            s->setValue("Value", 1);
        }
        // The value lies in Sub and not in Test itself, so a key counts as filled through its
        // subkeys.
        QVERIFY(os.hasRegistryValues("HKEY_CURRENT_USER\\Software\\Test"));
        QVERIFY(!os.hasRegistryValues("HKEY_CURRENT_USER\\Software\\Other"));
    }

    // --- Processes -------------------------------------------------------------------

    void processesByExactExecutableName()
    {
        TestSupport::TempAppDir dir;
        const QString exe = dir.filePath("corvane-sleeper");
        // A copy under a name of its own, so that another sleep running on the machine cannot
        // match.
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), exe));
        QProcess sleeper;
        sleeper.start(exe, {"30"});
        QVERIFY(sleeper.waitForStarted());
        // A failed check returns from the function at once; the guard ends the process in that
        // case too.
        auto stop = qScopeGuard([&] {
            sleeper.kill();
            sleeper.waitForFinished();
        });

        OsHelperLinux os;
        QVERIFY(os.isProcessRunning("corvane-sleeper"));
        // Another case and a mere beginning of the name are both refused: the comparison is exact.
        QVERIFY(!os.isProcessRunning("Corvane-Sleeper"));
        QVERIFY(!os.isProcessRunning("corvane-sleep"));
        QVERIFY(!os.isProcessRunning(""));
        QFile::remove(exe); // a replaced program still runs under its name
        // Linux adds " (deleted)" to the exe link of a program whose file is gone, so the lookup
        // has to see past that ending.
        QVERIFY(os.isProcessRunning("corvane-sleeper"));
    }

    void processNamesFromAProcTree()
    {
        // A tree in the form of /proc: an exe link where it can be read, else the
        // kernel's short name (cut to 15 bytes); no command line is read.
        TestSupport::TempAppDir proc;
        // "self" is no number, so it is no process: four folders give three entries.
        QVERIFY(QDir().mkpath(proc.filePath("12")) && QDir().mkpath(proc.filePath("34")) &&
                QDir().mkpath(proc.filePath("56")) && QDir().mkpath(proc.filePath("self")));
        // The link points nowhere and need not be followed; the name is the last part of its
        // target without the " (deleted)" ending.
        QVERIFY(QFile::link("/usr/bin/Corvane-Tool (deleted)", proc.filePath("12/exe")));
        QVERIFY(TestSupport::writeFile(proc.filePath("34/comm"), "averyveryverylo\n"));
        // The length is given so that the zero byte goes in as well: 10 letters and signs and the
        // zero make 11.
        QVERIFY(TestSupport::writeFile(proc.filePath("34/cmdline"), QByteArray("never-read\0", 11)));
        QVERIFY(TestSupport::writeFile(proc.filePath("56/comm"), "short\n"));

        const QList<ProcFs::Process> all = ProcFs::processes(proc.path());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).pid, 12u);
        QCOMPARE(all.at(0).name, QString("Corvane-Tool"));
        QVERIFY(!all.at(0).shortName);
        QCOMPARE(all.at(1).name, QString("averyveryverylo"));
        // There is no exe link for 34, so the name comes from comm and is marked as possibly cut.
        QVERIFY(all.at(1).shortName);

        QVERIFY(ProcFs::nameMatches(all.at(0), "Corvane-Tool", Qt::CaseSensitive));
        QVERIFY(!ProcFs::nameMatches(all.at(0), "corvane-tool", Qt::CaseSensitive));
        QVERIFY(ProcFs::nameMatches(all.at(0), "corvane-tool", Qt::CaseInsensitive));
        // A name of 15 bytes may have been cut, so only the first 15 bytes of the wanted name are
        // compared: "averyveryverylongname" becomes "averyveryverylo", which matches. The next one
        // differs in its 15th letter.
        QVERIFY(ProcFs::nameMatches(all.at(1), "averyveryverylongname", Qt::CaseSensitive));
        QVERIFY(!ProcFs::nameMatches(all.at(1), "averyveryverylx", Qt::CaseSensitive));
        // "short" has 5 bytes, so the kernel cut nothing, and the full name must match.
        QVERIFY(!ProcFs::nameMatches(all.at(2), "shortest", Qt::CaseSensitive));
        QVERIFY(!ProcFs::nameMatches(all.at(2), "", Qt::CaseSensitive));
    }

    void startProgramRunsTheAppFolderProgramDetached()
    {
        TestSupport::AppDirScope dir;
        const QString marker = dir.filePath("/started");
        dir.makeDir("/bin");
        QVERIFY(TestSupport::writeFile(dir.filePath("/bin/tool.sh"),
                                       ("#!/bin/sh\necho ran > '" + marker + "'\n").toUtf8()));
        QVERIFY(QFile::setPermissions(dir.filePath("/bin/tool.sh"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(AppHelper::startProgram("/bin/tool.sh"));
        // The program runs detached, so the start returns before the script has written its file.
        QTRY_VERIFY(QFile::exists(marker));

        HookTest::installLog();
        QVERIFY(!AppHelper::startProgram("/bin/missing"));
        QVERIFY(HookTest::logHas(HookTest::takeLog(), "failed to start the program :"));
    }

    // --- Sound server ----------------------------------------------------------------

    void withoutSoundServerNothingIsAvailable()
    {
        HookTest::EnvScope server("PULSE_SERVER", "unix:/nonexistent/corvane/native");
        OsHelperLinux os;
        QVERIFY(!os.isAudioServiceRunning());
        // False is also the answer when the server cannot be asked, so "not muted" does not mean
        // that a microphone works; CheckMicrophonePermission() tells that.
        QVERIFY(!os.IsMicrophoneMuted());
        QVERIFY(!os.CheckMicrophonePermission());
        const QStringList log = HookTest::takeLog();
        QVERIFY(HookTest::logHas(log, QStringLiteral("Windows Audio 服务未运行")));
        QVERIFY(HookTest::logHas(log, "IsMicrophoneMuted  Started!"));
        QVERIFY(HookTest::logHas(log, "Failed to create device enumerator"));
    }

    void withoutPactlNothingIsAvailable()
    {
        TestSupport::TempAppDir empty;
        // With an empty folder as the whole PATH, pactl cannot be found. That case logs another
        // message than a server that does not answer.
        HookTest::EnvScope path("PATH", empty.path().toLocal8Bit());
        OsHelperLinux os;
        QVERIFY(!os.isAudioServiceRunning());
        QVERIFY(!os.CheckMicrophonePermission());
        QVERIFY(HookTest::logHas(HookTest::takeLog(), QStringLiteral("无法打开服务控制管理器")));
    }

    // A server that takes the connection and never answers: the three checks
    // together wait the 3 s of one, not 3 s each. The first check's client
    // is the only one that reaches the server; the later checks, which come
    // while it still does not answer, ask it nothing and fail at once.
    void soundServerThatDoesNotAnswer()
    {
        TestSupport::TempAppDir dir;
        QLocalServer silent;
        // The socket accepts connections at system level, but no reply is ever written, so the
        // client has to run into its time limit.
        QVERIFY(silent.listen(dir.filePath("native")));
        HookTest::EnvScope server("PULSE_SERVER", ("unix:" + dir.filePath("native")).toLocal8Bit());
        OsHelperLinux os;
        QVERIFY(!os.isAudioServiceRunning());
        // Counting also empties the queue, so the 0 further down is about the two later checks
        // alone.
        QCOMPARE(connectionsTaken(silent), 1);
        QVERIFY(!os.IsMicrophoneMuted());
        QVERIFY(!os.CheckMicrophonePermission());
        QCOMPARE(connectionsTaken(silent), 0);
        const QStringList log = HookTest::takeLog();
        QVERIFY(HookTest::logHas(log, QStringLiteral("Windows Audio 服务未运行")));
        QVERIFY(HookTest::logHas(log, "Failed to create device enumerator"));
    }

    void microphoneThroughTheSoundServer()
    {
        SoundServer server;
        // A sound server that cannot be started fails the test and does not skip it.
        if (!server.start())
            QFAIL("pulseaudio could not be started");
        OsHelperLinux os;
        QVERIFY(os.isAudioServiceRunning());
        QVERIFY(HookTest::logHas(HookTest::takeLog(), QStringLiteral("Windows Audio 服务正在运行")));
        QVERIFY(os.CheckMicrophonePermission());
        QVERIFY(!os.IsMicrophoneMuted());

        QCOMPARE(SoundServer::pactl({"set-source-mute", "testmic", "1"}), 0);
        // The same helper object sees a change made from outside, so the mute state is asked for
        // anew and not kept from the call above.
        QVERIFY(os.IsMicrophoneMuted());
        QCOMPARE(SoundServer::pactl({"set-source-mute", "testmic", "0"}), 0);
        // Volume 0 and not muted counts as muted.
        QCOMPARE(SoundServer::pactl({"set-source-volume", "testmic", "0"}), 0);
        // Empties the log, so that the volume line found below was written by the call that
        // follows.
        HookTest::takeLog();
        QVERIFY(os.IsMicrophoneMuted());
        QVERIFY(HookTest::logHas(HookTest::takeLog(), "Current Volume:  0"));
        QCOMPARE(SoundServer::pactl({"set-source-volume", "testmic", "30%"}), 0);
        QVERIFY(!os.IsMicrophoneMuted());

        // Only the monitor of an output, as on a machine without a microphone.
        QCOMPARE(SoundServer::pactl({"set-default-source", "testsink.monitor"}), 0);
        // The monitor is muted on purpose: if it were taken for a microphone, IsMicrophoneMuted()
        // would return true. The false below shows that it does not count as one.
        QCOMPARE(SoundServer::pactl({"set-source-mute", "testsink.monitor", "1"}), 0);
        HookTest::takeLog();
        QVERIFY(!os.CheckMicrophonePermission());
        QVERIFY(!os.IsMicrophoneMuted());
        QVERIFY(HookTest::logHas(HookTest::takeLog(), "Failed to get default audio endpoint"));
    }
};

// The GUI form of the test main, because the toast is a dialog whose text and palette are read
// here.
CORVANE_TEST_GUI_MAIN(TestOsHelper)
#include "tst_oshelper.moc"
