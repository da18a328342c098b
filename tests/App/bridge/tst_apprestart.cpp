// A confirmed restart as real processes under Xvfb: the first run stores the
// new language, agrees and ends; the run it started takes the single-instance
// guard, so exactly one instance is left, the new one.

#include "TestMain.h"
#include "TestSupport.h"
#include "startup/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

#include <csignal>

namespace {

QStringList starts(const QString& folder)
{
    QFile file(folder + QStringLiteral("/starts.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
    lines.removeAll(QString());
    return lines;
}

bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class tst_AppRestart : public QObject
{
    Q_OBJECT

private slots:
    void confirmedRestartLeavesTheNewInstance()
    {
        TestSupport::TempAppDir dir;
        QProcess first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_PROBE_DIR", dir.path());
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(RESTART_PROBE), QStringList());
        QVERIFY(first.waitForStarted());
        const qint64 firstPid = first.processId();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(QSettings(dir.path() + "/config/quillet.ini", QSettings::IniFormat).value("/Setting/Language"),
                 QVariant("en"));

        QTRY_COMPARE_WITH_TIMEOUT(starts(dir.path()).size(), 2, 30000);
        const QStringList lines = starts(dir.path());
        QCOMPARE(lines[0], QString::number(firstPid) + " First");
        QVERIFY2(lines[1].endsWith(" First"), qPrintable(lines[1]));
        const qint64 second = lines[1].section(' ', 0, 0).toLongLong();
        QVERIFY(second != firstPid);
        QVERIFY(alive(second));
        // It holds the guard: another start is refused.
        {
            SingleInstance probe(QStringLiteral("CorvaneRestartProbe"), dir.path());
            QVERIFY(probe.acquire(true) != SingleInstance::First);
        }

        QVERIFY(TestSupport::writeFile(dir.path() + "/stop", "stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(second), 30000);
        QCOMPARE(starts(dir.path()).size(), 2);
    }
};

CORVANE_TEST_GUI_MAIN(tst_AppRestart)
#include "tst_apprestart.moc"
