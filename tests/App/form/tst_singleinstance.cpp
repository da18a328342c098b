// The single-instance guard in one process: per-user names, the lock that a
// second guard finds, the socket that answers once listening, the activation
// message, a lock left by a dead process; and the guarded run of start-up.
#include "LogCollector.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "qui/control/Toast.h"
#include "startup/SingleInstance.h"
#include "startup/StartupSteps.h"
#include "systems/SessionUser.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QWidget>

#include <stdexcept>

// Runs several guards in one process and checks what acquire() returns: First when the lock is
// free or its holder is dead, Locked when it is held but no socket answers, Answered when one
// does, LockFailed when the lock cannot be made. The guards share one folder, and so one lock and
// one socket path; a test can expect First only because the guards before it have let go. The last
// tests cover the guarded run, the hidden option and the language choice of start-up, and need no
// guard.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempAppDir folder;

    // A second start's message, written the way that start writes it.
    void send(const QByteArray& message, const QString& path)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(1000));
        socket.write(message);
        QVERIFY(socket.waitForBytesWritten(1000));
        socket.disconnectFromServer();
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }

    void namesArePerUser()
    {
        SingleInstance guard("Corvane", folder.path());
        const QString name = "Corvane-" + sessionUserId();
        QCOMPARE(SingleInstance::channelName("Corvane"), name);
        QCOMPARE(guard.socketPath(), folder.path() + "/" + name + ".socket");
        QCOMPARE(guard.lockPath(), folder.path() + "/" + name + ".lock");
    }

    // Before the first one listens the lock refuses; afterwards the socket
    // answers, and only the user may connect to it.
    void secondGuardIsRefused()
    {
        SingleInstance first("Corvane", folder.path());
        QCOMPARE(first.acquire(false), SingleInstance::First);
        QVERIFY(first.holdsLock());
        {
            SingleInstance early("Corvane", folder.path());
            QCOMPARE(early.acquire(false), SingleInstance::Locked);
        }
        first.listen();
        QVERIFY(first.server()->isListening());
        // Neither group nor others may read or write: mode 0600 passes, 0660 fails. On Linux,
        // connecting to a local socket needs write permission on its file.
        const QFile::Permissions others =
            QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
        QCOMPARE(QFileInfo(first.socketPath()).permissions() & others, QFile::Permissions());
        SingleInstance late("Corvane", folder.path());
        QCOMPARE(late.acquire(true), SingleInstance::Answered);
        // Both first and late are still alive here, so release() alone must free the lock, and a
        // refused guard must hold nothing.
        first.release();
        SingleInstance next("Corvane", folder.path());
        QCOMPARE(next.acquire(false), SingleInstance::First);
    }

    void activation_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("activates");
        // The whole message has to match, in either case: one trailing line end already makes it
        // something else.
        QTest::newRow("activate") << QByteArray("activate") << true;
        QTest::newRow("capitals") << QByteArray("ACTIVATE") << true;
        QTest::newRow("with a line end") << QByteArray("activate\n") << false;
        QTest::newRow("other") << QByteArray("quit") << false;
    }
    void activation()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, activates);
        SingleInstance guard("Corvane", folder.path());
        QCOMPARE(guard.acquire(false), SingleInstance::First);
        guard.listen();
        QWidget window;
        guard.watchActivation(&window);
        // Suppression is switched on so that its end can be seen: an activation shows the window
        // and lifts it, while another message leaves both as they were.
        Toast::instance()->setSuppressed(true);
        send(message, guard.socketPath());
        // In rows that must not activate, the window starts hidden and the compare below would
        // pass at once; this wait gives a wrong activation time to show.
        QTest::qWait(200);
        QTRY_COMPARE(window.isVisible(), activates);
        QCOMPARE(Toast::instance()->isSuppressed(), !activates);
        // The toast object is shared by the whole process, so rows that do not activate must
        // switch it back for later tests.
        Toast::instance()->setSuppressed(false);
    }

    // A second start from the window's own process side: the answer it sends.
    void secondStartSendsActivate()
    {
        SingleInstance first("Corvane", folder.path());
        QCOMPARE(first.acquire(false), SingleInstance::First);
        first.listen();
        QWidget window;
        window.showMinimized();
        first.watchActivation(&window);
        SingleInstance second("Corvane", folder.path());
        QCOMPARE(second.acquire(false), SingleInstance::Answered);
        // Qt counts a minimized window as visible, so isMinimized() is the half that the
        // activation has to change. The wait runs the event loop, which lets the first guard's
        // server read the message.
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
    }

    // The lock of a process that died is taken over at once, also one that
    // died before it wrote its id into the lock.
    void staleLockIsTakenOver_data()
    {
        QTest::addColumn<bool>("withId");
        QTest::newRow("dead holder") << true;
        QTest::newRow("killed before writing its id") << false;
    }
    void staleLockIsTakenOver()
    {
        QFETCH(bool, withId);
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForFinished());
        const qint64 deadPid = gone.processId();
        SingleInstance guard("Corvane", folder.path());
        QFile lock(guard.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // With an id, the file holds three lines: the process id, the program name and this
        // machine's host name, so the id counts as a local one. Without it the file stays at zero
        // bytes.
        if (withId)
            lock.write(QByteArray::number(deadPid ? deadPid : 999999) + "\nCorvane\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
        // setFileTime() works only on an open file, so it comes before close(). The empty lock
        // then looks five seconds old and not just made.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
        lock.close();
        QCOMPARE(guard.acquire(false), SingleInstance::First);
        guard.release();
    }

    void lockInAMissingFolderFails()
    {
        SingleInstance guard("Corvane", folder.path() + "/missing");
        QCOMPARE(guard.acquire(false), SingleInstance::LockFailed);
        // The logged text speaks of shared memory, though what fails here is creating the lock in
        // a folder that does not exist.
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(), "无法创建共享内存") >= 1);
    }

    // An exception that escapes start-up ends the program with a failure code.
    void exceptionEndsWithNonZero()
    {
        // Clears the lines collected so far, so that the count of exactly one below belongs to
        // this exception.
        TestSupport::takeLog();
        QCOMPARE(StartupSteps::runGuarded([]() -> int { throw std::runtime_error("boom"); }),
                 StartupSteps::ExceptionExitCode);
        QVERIFY(StartupSteps::ExceptionExitCode != 0);
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Exception Happen!!"), 1);
        QCOMPARE(StartupSteps::runGuarded([] { return 7; }), 7);
    }

    void hiddenOption()
    {
        // Either case counts, and so does a place at the front of the list; the argument must
        // match exactly, so "--h" and "h" do not.
        QVERIFY(StartupSteps::isHiddenStart({"/opt/Corvane", "-H"}));
        QVERIFY(StartupSteps::isHiddenStart({"-h"}));
        QVERIFY(!StartupSteps::isHiddenStart({"/opt/Corvane", "--h", "h"}));
    }

    void languageOfLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        // The codes are the program's own and differ from the ISO ones: "kor" and "jp", not "ko"
        // and "ja". Portuguese has none here and gets "en".
        QTest::newRow("Korean") << "ko_KR"
                                << "kor";
        QTest::newRow("Japanese") << "ja_JP"
                                  << "jp";
        QTest::newRow("Chinese") << "zh_TW"
                                 << "zh";
        QTest::newRow("Turkish") << "tr_TR"
                                 << "tr";
        QTest::newRow("Portuguese") << "pt_BR"
                                    << "en";
    }
    void languageOfLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QCOMPARE(StartupSteps::languageForLocale(QLocale(locale)), code);
    }
};

CORVANE_TEST_GUI_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
