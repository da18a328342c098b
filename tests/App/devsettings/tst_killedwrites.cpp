// A program killed (kill -9, a crash, a power cut) while it writes its settings:
// the next start reads whole files holding the old or the new values, clears
// what the killed write left, and its first settings write is not held by it.
#include "TestMain.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

const int kRandomRounds = 20;

QString writerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/settings_writer");
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The killed writer never gets to its exit; the start's leak check is not
    // what this test is about.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
    return env;
}

// Kills the writer exactly at the when-th call of a system call (on one path
// when given): strace delivers SIGKILL as the call is entered, so it never runs.
QStringList killAt(const QString& syscall, const QString& path, int when)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
    if (!path.isEmpty())
        args << QStringLiteral("-P") << path;
    return args << QStringLiteral("-e") << QStringLiteral("trace=") + syscall << QStringLiteral("-e")
                << QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(when);
}

QStringList leftovers(const QString& dir)
{
    QStringList found;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        if (name.endsWith(QLatin1String(".lock")))
            continue;
        if (name.contains(QLatin1String(".json.")) || name.startsWith(QLatin1String("quillet.ini.")))
            found << name;
    }
    return found;
}

bool straceWorks()
{
    QProcess probe;
    probe.start(QStringLiteral("strace"), {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

class TestKilledWrites : public QObject
{
    Q_OBJECT

private slots:
    void startsCleanAfterAKill_data();
    void startsCleanAfterAKill();

private:
    void killWriter(const QString& how, const QString& appDir, int round);
    void checkStart(const QString& appDir, const QString& how);
};

void TestKilledWrites::startsCleanAfterAKill_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("rounds");
    QTest::newRow("at random moments") << "random" << kRandomRounds;
    QTest::newRow("at the rename of the device file") << "rename-device" << 4;
    QTest::newRow("at the rename of the settings file") << "rename-settings" << 4;
    QTest::newRow("between the settings lock and its process id") << "lock" << 3;
}

void TestKilledWrites::killWriter(const QString& how, const QString& appDir, int round)
{
    QProcess writer;
    writer.setProcessEnvironment(childEnvironment());
    // Its log lines go to its own files; the console copy is not wanted here.
    writer.setStandardErrorFile(QProcess::nullDevice());
    const QStringList writerArgs{QStringLiteral("write"), appDir};
    if (how == QLatin1String("random")) {
        writer.start(writerPath(), writerArgs);
        QVERIFY2(writer.waitForReadyRead(30000), "the writer did not start");
        QTest::qWait(QRandomGenerator::global()->bounded(150));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        return;
    }

    // The writer renames its device file, then its settings file, round after
    // round (the first round of a fresh folder links both into place without
    // a rename): odd renames are the device file's, even ones the settings'.
    // strace's path filter does not see a rename's target, hence the count.
    QString syscall = QStringLiteral("rename");
    QString path;
    QString leftoverDir;
    int when = 0;
    if (how == QLatin1String("rename-device")) {
        when = 1 + 2 * round;
        leftoverDir = appDir + QStringLiteral("/config/setting");
    } else if (how == QLatin1String("rename-settings")) {
        when = 2 + 2 * round;
        leftoverDir = appDir + QStringLiteral("/config");
    } else {
        syscall = QStringLiteral("write");
        path = appDir + QStringLiteral("/config/quillet.ini.lock");
        when = 1 + round;
    }
    writer.start(QStringLiteral("strace"), killAt(syscall, path, when) << writerPath() << writerArgs);
    QVERIFY2(writer.waitForFinished(60000), "the writer was not killed at its step");

    // The round really stopped where it should have.
    if (how == QLatin1String("lock")) {
        QVERIFY2(QFileInfo::exists(path), "no lock was left");
        QCOMPARE(QFileInfo(path).size(), 0);
    } else {
        QCOMPARE(leftovers(leftoverDir).size(), 1);
    }
}

void TestKilledWrites::checkStart(const QString& appDir, const QString& how)
{
    const QString lock = appDir + QStringLiteral("/config/quillet.ini.lock");
    const bool lockLeft = QFileInfo::exists(lock);
    QProcess start;
    start.setProcessEnvironment(childEnvironment());
    start.setStandardErrorFile(QProcess::nullDevice());
    start.start(writerPath(), {QStringLiteral("start"), appDir});
    QVERIFY2(start.waitForFinished(90000), "the start did not finish");
    QCOMPARE(start.exitCode(), 0);
    const QByteArray output = start.readAllStandardOutput();
    const QJsonObject loaded = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
    QVERIFY2(!loaded.isEmpty(), "the start printed nothing");

    // Every file parses and holds one of the values written; the start took
    // what the device file says, not an older copy beside it.
    const QString settingDir = appDir + QStringLiteral("/config/setting");
    QCOMPARE(leftovers(settingDir), QStringList());
    QCOMPARE(leftovers(appDir + QStringLiteral("/config")), QStringList());
    const QString device = settingDir + QStringLiteral("/k1.json");
    if (QFileInfo::exists(device)) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(TestSupport::readFile(device), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(device + ": " + error.errorString()));
        const int size = object.value(QStringLiteral("translation_fontSize")).toInt();
        QVERIFY2(size == 15 || size == 24, qPrintable(QString::number(size)));
        QCOMPARE(loaded.value(QStringLiteral("fontSize")).toInt(), size);
    }
    const QString zoom = loaded.value(QStringLiteral("zoom")).toString();
    QVERIFY2(QStringList({"1.0", "1.5", "2.0", "0.0,-0.5"}).contains(zoom), qPrintable(zoom));

    // The first write after the start is on disk, and a lock the killed writer
    // left was removed first rather than waited on (Qt waits 30 s on one it
    // cannot read a live holder from).
    QSettings ini(appDir + QStringLiteral("/config/quillet.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(), QStringLiteral("2.0"));
    if (lockLeft)
        QVERIFY2(output.contains("removed a lock no running process holds"), qPrintable(how + ": " + output));
    QVERIFY(!QFileInfo::exists(lock));
}

void TestKilledWrites::startsCleanAfterAKill()
{
    QFETCH(QString, how);
    QFETCH(int, rounds);
    if (how != QLatin1String("random")) {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QFAIL("strace is not installed (dev.sh installs it)");
        if (!straceWorks())
            QSKIP("this machine does not let strace trace a child process");
    }
    TestSupport::TempAppDir appDir;
    QVERIFY(appDir.isValid());
    for (int round = 0; round < rounds; ++round) {
        killWriter(how, appDir.path(), round);
        if (QTest::currentTestFailed())
            return;
        checkStart(appDir.path(), how);
        if (QTest::currentTestFailed()) {
            qWarning("failed in round %d", round);
            return;
        }
    }
}

CORVANE_TEST_MAIN_APP(QCoreApplication, TestKilledWrites)
#include "tst_killedwrites.moc"
