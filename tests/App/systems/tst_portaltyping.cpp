// Key output through the desktop's remote-desktop portal, on a Wayland
// session without the virtual keyboard protocol (GNOME, KDE): a private
// session bus with a portal stand-in of the test's own. The calls go out in
// order with their arguments (the session, the keyboard kept until revoked,
// the start, one keysym press and release per character); the grant's restore
// token is stored protected and handed over at the next start; characters the
// keymap lacks are pasted; a refused start is told to the user and typing
// goes to the clipboard.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "TypingTexts.h"
#include "config/Configurations.h"
#include "qui/control/Toast.h"
#include "systems/linux/KeyOutput.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kControlL = 0xffe3;

// (keysym, state) of key notifications, in order.
using Keys = QList<QPair<int, int>>;

// A dbus-daemon of the test's own, as the session bus.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    bool start(QString* why)
    {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            *why = config.errorString();
            return false;
        }
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                                    "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                         .arg(m_dir.filePath(QStringLiteral("bus")))
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=%1").arg(config.fileName())});
        if (!m_daemon.waitForStarted(10000) || !QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000)) {
            *why = QStringLiteral("dbus-daemon did not start: %1").arg(QString::fromLocal8Bit(m_daemon.readAllStandardError()));
            return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return !m_address.isEmpty();
    }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// The portal stand-in and the calls it took.
class Portal
{
public:
    explicit Portal(const QString& logPath) : m_logPath(logPath) {}
    ~Portal() { stop(); }

    bool start(const QStringList& options, QString* why)
    {
        stop();
        QFile::remove(m_logPath);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(PORTAL_STANDIN), m_logPath} + options);
        if (!m_process.waitForStarted(10000) ||
            !QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                             20000) ||
            m_process.readLine().trimmed() != "ready") {
            *why = QStringLiteral("the portal stand-in did not start");
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> calls;
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                calls << QJsonDocument::fromJson(line).object();
        }
        return calls;
    }

    QList<QJsonObject> calls(const QString& method) const
    {
        QList<QJsonObject> matching;
        for (const QJsonObject& call : calls()) {
            if (call.value(QStringLiteral("method")).toString() == method)
                matching << call;
        }
        return matching;
    }

    // (keysym, state) of each NotifyKeyboardKeysym call, in order.
    Keys keysyms() const
    {
        Keys keys;
        for (const QJsonObject& call : calls(QStringLiteral("NotifyKeyboardKeysym")))
            keys << qMakePair(call.value(QStringLiteral("keysym")).toInt(), call.value(QStringLiteral("state")).toInt());
        return keys;
    }

private:
    QString m_logPath;
    QProcess m_process;
};

Keys pressAndRelease(const QList<int>& keysyms)
{
    Keys keys;
    for (int keysym : keysyms)
        keys << qMakePair(keysym, 1) << qMakePair(keysym, 0);
    return keys;
}

QList<int> latin1Keysyms(const QString& text)
{
    QList<int> keysyms;
    for (QChar c : text)
        keysyms << int(c.unicode());
    return keysyms;
}

} // namespace

Q_DECLARE_METATYPE(Keys)

class TestPortalTyping : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    std::unique_ptr<Portal> m_portal;
    std::unique_ptr<TestSupport::AppDirScope> m_appDir;

    // The key output a start of the program chooses now.
    KeyOutput::Choice startProgram()
    {
        TestSupport::takeLog();
        return KeyOutput::choose();
    }

    // Waits until the program asked the portal to start the session. The
    // answers reach the program once its main thread ran its event loop, as
    // it does from the start on.
    bool started(const KeyOutput::Choice& output)
    {
        return output.simulator &&
               QTest::qWaitFor([&] { return !m_portal->calls(QStringLiteral("Start")).isEmpty(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
        // A Wayland session without a compositor to reach: the portal's turn.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        qputenv("XDG_SESSION_TYPE", "wayland");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XKB_DEFAULT_LAYOUT", "us");
        m_portal = std::make_unique<Portal>(m_dir.filePath(QStringLiteral("calls.jsonl")));
        m_appDir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
    }

    void cleanupTestCase()
    {
        m_portal.reset();
        m_appDir.reset();
    }

    void grantedKeyboardTypesKeysyms()
    {
        QString why;
        QVERIFY2(m_portal->start({}, &why), qPrintable(why));
        KeyOutput::Choice output = startProgram();
        QCOMPARE(int(output.backend), int(KeyOutput::Backend::Portal));
        QVERIFY(TestSupport::takeLog().filter(QStringLiteral("key output: remote-desktop portal")).size() == 1);
        QVERIFY(started(output));
        QVERIFY2(output.simulator->typeText(TypingTexts::kAscii), qPrintable(TestSupport::takeLog().join('\n')));

        const QList<QJsonObject> calls = m_portal->calls();
        QVERIFY(calls.size() >= 3);
        QCOMPARE(calls[0].value("method").toString(), QStringLiteral("CreateSession"));
        const QJsonObject created = calls[0].value("options").toObject();
        QVERIFY(!created.value("session_handle_token").toString().isEmpty());
        QVERIFY(!created.value("handle_token").toString().isEmpty());
        QCOMPARE(calls[1].value("method").toString(), QStringLiteral("SelectDevices"));
        const QString session = calls[1].value("session").toString();
        QVERIFY(session.endsWith(created.value("session_handle_token").toString()));
        const QJsonObject devices = calls[1].value("options").toObject();
        QCOMPARE(devices.value("types").toInt(), 1); // the keyboard
        QCOMPARE(devices.value("persist_mode").toInt(), 2);
        QVERIFY(!devices.contains("restore_token")); // nothing granted before
        QCOMPARE(calls[2].value("method").toString(), QStringLiteral("Start"));
        QCOMPARE(calls[2].value("session").toString(), session);
        for (int i = 3; i < calls.size(); ++i) {
            QCOMPARE(calls[i].value("method").toString(), QStringLiteral("NotifyKeyboardKeysym"));
            QCOMPARE(calls[i].value("session").toString(), session);
        }
        QCOMPARE(m_portal->keysyms(), pressAndRelease(latin1Keysyms(TypingTexts::kAscii)));

        // The grant's token, kept for the next start, never in clear.
        QTRY_COMPARE(Configurations::instance().portalRestoreToken, QStringLiteral("token-1"));
        QSettings stored(Configurations::filePath(), QSettings::IniFormat);
        const QString onDisk = stored.value(QStringLiteral("/Setting/PortalRestoreToken")).toString();
        QVERIFY(!onDisk.isEmpty());
        QVERIFY(!onDisk.contains(QLatin1String("token-1")));
    }

    void nextStartRestoresTheGrant()
    {
        QString why;
        QVERIFY2(m_portal->start({QStringLiteral("--token-prefix"), QStringLiteral("again")}, &why), qPrintable(why));
        // What a new run reads from the settings file.
        Configurations::instance().load();
        QCOMPARE(Configurations::instance().portalRestoreToken, QStringLiteral("token-1"));
        KeyOutput::Choice output = startProgram();
        QVERIFY(started(output));
        const QList<QJsonObject> selected = m_portal->calls(QStringLiteral("SelectDevices"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].value("options").toObject().value("restore_token").toString(), QStringLiteral("token-1"));
        // A token serves once: the new grant's replaces it.
        QTRY_COMPARE(Configurations::instance().portalRestoreToken, QStringLiteral("again-1"));
    }

    // Keys and chords as keysyms; characters that the keymap has no key for
    // are pasted between the typed ones.
    void keysAndPastedCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Keys>("expected");
        QTest::addColumn<QStringList>("pasted");
        const Keys ctrlVKeys{{kControlL, 1}, {'v', 1}, {'v', 0}, {kControlL, 0}};
        QTest::newRow("line break and tab")
            << QStringLiteral("a\nb\tc\r\nd")
            << pressAndRelease({'a', 0xff0d, 'b', 0xff09, 'c', 0xff0d, 'd'}) << QStringList();
        QTest::newRow("chinese between latin")
            << QStringLiteral("ab中文c") << pressAndRelease({'a', 'b'}) + ctrlVKeys + pressAndRelease({'c'})
            << QStringList{QStringLiteral("中文")};
        QTest::newRow("beyond the basic plane") << TypingTexts::kBeyondBasicPlane
                                                << ctrlVKeys + pressAndRelease({' ', 'o', 'k'})
                                                << QStringList{QStringLiteral("表情\U0001F600\U0001F44D\U0001F389和\U00020000字")};
    }
    void keysAndPastedCharacters()
    {
        QFETCH(QString, text);
        QFETCH(Keys, expected);
        QFETCH(QStringList, pasted);
        QString why;
        QVERIFY2(m_portal->start({}, &why), qPrintable(why));
        KeyOutput::Choice output = startProgram();
        QVERIFY(started(output));
        QStringList clipboard;
        QMetaObject::Connection watch = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                                [&] { clipboard << QGuiApplication::clipboard()->text(); });
        QCOMPARE(output.simulator->typingWaits(text), pasted.isEmpty() ? 0 : -1);
        QVERIFY(output.simulator->typeText(text));
        disconnect(watch);
        QCOMPARE(m_portal->keysyms(), expected);
        QCOMPARE(clipboard, pasted);
    }

    // Another program on the bus answers the start before the portal does,
    // with a refusal: only the portal's answer counts.
    void answerOfAnotherProgramIgnored()
    {
        QString why;
        QVERIFY2(m_portal->start({QStringLiteral("--spoof-refusal")}, &why), qPrintable(why));
        KeyOutput::Choice output = startProgram();
        QVERIFY(started(output));
        QVERIFY(output.simulator->typeText(QStringLiteral("ok")));
        QCOMPARE(m_portal->keysyms(), pressAndRelease({'o', 'k'}));
        QVERIFY(!TestSupport::takeLog().filter(QStringLiteral("instead of the portal is ignored")).isEmpty());
    }

    // A Wayland session with neither a virtual keyboard nor the portal.
    void neitherLeavesXTestWithAWarning()
    {
        m_portal->stop();
        KeyOutput::Choice output = startProgram();
        QCOMPARE(int(output.backend), int(KeyOutput::Backend::XTest));
        const QStringList log = TestSupport::takeLog();
        QVERIFY2(log.filter(QStringLiteral("only X programs receive typed text")).size() == 1, qPrintable(log.join('\n')));
    }

    void refusedStartGoesToTheClipboard()
    {
        QString why;
        QVERIFY2(m_portal->start({QStringLiteral("--refuse-start")}, &why), qPrintable(why));
        Toast::instance()->dialog()->hide();
        const QString grantBefore = Configurations::instance().portalRestoreToken;
        KeyOutput::Choice output = startProgram();
        QCOMPARE(int(output.backend), int(KeyOutput::Backend::Portal));
        QTRY_VERIFY(Toast::instance()->dialog()->isVisible());
        QCOMPARE(Toast::instance()->dialog()->text(),
                 QStringLiteral("未获得键盘输入权限, 识别的文字会放到剪贴板, 请手动粘贴!"));
        QVERIFY(!TestSupport::takeLog().filter(QStringLiteral("the user refused the keyboard")).isEmpty());

        QVERIFY(output.simulator->typeText(TypingTexts::kMixed));
        QCOMPARE(QGuiApplication::clipboard()->text(), TypingTexts::kMixed);
        QVERIFY(m_portal->calls(QStringLiteral("NotifyKeyboardKeysym")).isEmpty());
        // A refused start brings no new grant to keep.
        QCOMPARE(Configurations::instance().portalRestoreToken, grantBefore);
    }
};

CORVANE_TEST_GUI_MAIN(TestPortalTyping)
#include "tst_portaltyping.moc"
