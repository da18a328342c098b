// The program started as a real process under Xvfb from an application
// folder of its own: the first start and its settings file, a hidden start,
// second starts that exit with 1 (activating the first one unless hidden), a
// new start after the first was killed, and the hand-over of a verified
// local package to the updater.
#include "TestMain.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <memory>

#include <csignal>

namespace {

const int kStartTimeoutMs = 90000;

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempAppDir dir;
    std::unique_ptr<QProcess> first;

    QString app() const { return dir.path() + "/Corvane"; }
    QString infoLog() const { return readText(dir.path() + "/logs/info.txt"); }
    int windowsMade() const { return infoLog().count(QStringLiteral("创建主窗体...")); }
    int activations() const
    {
        return readText(dir.path() + "/logs/debug.txt").count("Invoke Window: activate");
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "ko_KR.UTF-8");
        env.insert("LANG", "ko_KR.UTF-8");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(dir.path() + "/output-" + QString::number(++m_starts) + ".txt");
        process->start(app(), arguments);
        process->waitForStarted();
        return process;
    }
    int runToEnd(const QStringList& arguments)
    {
        auto process = start(arguments);
        if (!process->waitForFinished(90000))
            return -1000;
        return process->exitCode();
    }
    // The main window's map state on the X server: "IsViewable", "IsUnMapped"
    // or empty when the window was never made.
    QString mapState() const
    {
        QProcess info;
        info.start("xwininfo", {"-name", "Quillet"});
        info.waitForFinished(5000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const int at = text.indexOf("Map State: ");
        return at < 0 ? QString() : text.mid(at + 11).section('\n', 0, 0).trimmed();
    }

    int m_starts = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::copy(CORVANE_PROGRAM, app()));
        QFile::setPermissions(app(), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
        QProcess copy;
        copy.start("cp", {"-r", CORVANE_ASSETS, dir.path() + "/assets"});
        QVERIFY(copy.waitForFinished());
    }
    void cleanupTestCase()
    {
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished();
        }
    }

    // "-h": the window is made but not shown; the settings file records the
    // first start and the language of the system's locale.
    void firstStartHidden()
    {
        first = start({"-h"});
        QTRY_VERIFY_WITH_TIMEOUT(windowsMade() == 1, kStartTimeoutMs);
        QTest::qWait(1000);
        QVERIFY(mapState() != "IsViewable");
        QSettings ini(dir.path() + "/config/quillet.ini", QSettings::IniFormat);
        QCOMPARE(ini.value("Setting/isFirstOpened").toBool(), false);
        QCOMPARE(ini.value("Setting/Language").toString(), QString("kor"));
    }

    // The guard comes first: a refused start neither clears the cache nor
    // the flag that asks for it.
    void hiddenSecondStartLeavesTheFirstAlone()
    {
        TestSupport::writeFile(dir.path() + "/Cache/kept.txt", "kept");
        {
            QSettings ini(dir.path() + "/config/quillet.ini", QSettings::IniFormat);
            ini.setValue("Setting/bCleanCache", true);
        }
        QCOMPARE(runToEnd({"-H"}), 1);
        QVERIFY(QFile::exists(dir.path() + "/Cache/kept.txt"));
        QSettings ini(dir.path() + "/config/quillet.ini", QSettings::IniFormat);
        QCOMPARE(ini.value("Setting/bCleanCache").toBool(), true);
        ini.setValue("Setting/bCleanCache", false);
        ini.sync();
        QTest::qWait(500);
        QCOMPARE(activations(), 0);
        QVERIFY(mapState() != "IsViewable");
        QCOMPARE(windowsMade(), 1);
    }

    void secondStartActivatesTheFirst()
    {
        QCOMPARE(runToEnd({}), 1);
        QTRY_COMPARE_WITH_TIMEOUT(activations(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(mapState(), QString("IsViewable"), 30000);
        QCOMPARE(windowsMade(), 1);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // kill -9 leaves its socket file and lock behind; the next start runs.
    void startAfterKill()
    {
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        first = start({"-h"});
        QTRY_VERIFY_WITH_TIMEOUT(windowsMade() == 2, kStartTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(runToEnd({"-h"}), 1);
        first->kill();
        first->waitForFinished();
    }

    // A verified package: the updater gets "do_local_update" and the
    // program's path, the program ends with 0 before making a window.
    void localPackageGoesToTheUpdater()
    {
        const QString package = dir.path() + "/Cache/Corvane-2.0.pkg";
        QDir().mkpath(dir.path() + "/Cache");
        TestSupport::writeFile(package, "package bytes");
        QJsonObject record{
            {"version", "2.0.0"},
            {"package_file", package},
            {"md5", QString(QCryptographicHash::hash("package bytes", QCryptographicHash::Md5).toHex())}};
        TestSupport::writeFile(dir.path() + "/config/upgrade_package.json", QJsonDocument(record).toJson());
        const QString updater = dir.path() + "/Gristow";
        TestSupport::writeFile(updater, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/updater-args.txt\"\n");
        QFile::setPermissions(updater, QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);

        QCOMPARE(runToEnd({}), 0);
        QTRY_COMPARE(readText(dir.path() + "/updater-args.txt").trimmed(), "do_local_update " + app());
        QCOMPARE(windowsMade(), 2);
    }

    // The record goes to the updater once: the next start makes its window.
    // A new record whose updater does not start lets the program start too.
    void localPackageOnlyOnce()
    {
        QFile::remove(dir.path() + "/updater-args.txt");
        auto again = start({"-h"});
        QTRY_VERIFY_WITH_TIMEOUT(windowsMade() == 3, kStartTimeoutMs);
        QVERIFY(!QFile::exists(dir.path() + "/updater-args.txt"));
        again->kill();
        again->waitForFinished();

        const QString package = dir.path() + "/Cache/Corvane-2.1.pkg";
        TestSupport::writeFile(package, "newer bytes");
        QJsonObject record{
            {"version", "2.1.0"},
            {"package_file", package},
            {"md5", QString(QCryptographicHash::hash("newer bytes", QCryptographicHash::Md5).toHex())}};
        TestSupport::writeFile(dir.path() + "/config/upgrade_package.json", QJsonDocument(record).toJson());
        {
            QSettings ini(dir.path() + "/config/quillet.ini", QSettings::IniFormat);
            ini.setValue("Setting/UpdaterProgram", dir.path() + "/no-updater");
        }
        auto third = start({"-h"});
        QTRY_VERIFY_WITH_TIMEOUT(windowsMade() == 4, kStartTimeoutMs);
        QCOMPARE(third->state(), QProcess::Running);
        third->kill();
        third->waitForFinished();
    }
};

CORVANE_TEST_GUI_MAIN(TestStartup)
#include "tst_startup.moc"
