// Typing into a native Wayland program: a headless sway of the test's own
// with a GTK 3 text view (GDK_BACKEND=wayland) focused, and a keyboard of the
// user's that typed last before each case. The key output chosen
// for that session is the program's own virtual keyboard; the typing texts
// arrive exactly, key chords reach the program, and a paste arrives: the text
// is offered to the compositor's clipboard, which the view reads on Ctrl+V.
#include "HeadlessSway.h"
#include "LogCollector.h"
#include "MainWindowFixture.h"
#include "TestMain.h"
#include "TypingTexts.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "systems/linux/CompositorKeymap.h"
#include "systems/linux/KeyOutput.h"
#include "systems/linux/WaylandConnection.h"
#include "systems/linux/WaylandKeyboard.h"

#include <QProcess>

#include <memory>

namespace {

const int kTypingMode = 1;
const int kPasteMode = 2;

} // namespace

class TestWaylandTyping : public QObject
{
    Q_OBJECT

private:
    WaylandTest::HeadlessSway m_sway;
    WaylandTest::GtkReceiver m_receiver;
    std::shared_ptr<WaylandConnection> m_userConnection;
    std::unique_ptr<IInputSimulator> m_userKeyboard;
    KeyOutput::Choice m_output;
    std::unique_ptr<TestMainWindow> m_window;
    MouseSetting m_settings;
    DeviceContext m_context;

    // What the compositor's clipboard holds, as a Wayland program reads it.
    QString compositorClipboard()
    {
        QProcess paste;
        paste.setProcessEnvironment(m_sway.clientEnvironment());
        paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
        if (!paste.waitForFinished(10000))
            return QStringLiteral("<wl-paste hangs>");
        return QString::fromUtf8(paste.readAllStandardOutput());
    }

    bool arrives(const QString& expected)
    {
        (void)QTest::qWaitFor([&] { return m_receiver.text() == expected; }, 20000);
        return m_receiver.text() == expected;
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        QString why;
        QVERIFY2(m_sway.start(&why), qPrintable(why));
        // The user's own keyboard, a client of its own with a keymap of its
        // own: the seat has a keyboard, and the receiver's window the focus.
        m_userConnection = WaylandConnection::open(m_sway.socket(), &why);
        QVERIFY2(m_userConnection, qPrintable(why));
        m_userKeyboard = WaylandKeyboard::create(m_userConnection, &why);
        QVERIFY2(m_userKeyboard, qPrintable(why));
        QVERIFY(sendKeyChord(m_userKeyboard.get(), {Qt::Key_Shift}) == 2);
        QVERIFY2(m_receiver.start(m_sway, &why), qPrintable(why + m_sway.log()));
        // The program sees the session the compositor makes.
        qputenv("WAYLAND_DISPLAY", m_sway.socket().toLocal8Bit());
        qputenv("XDG_SESSION_TYPE", "wayland");
        TestSupport::takeLog();
        m_output = KeyOutput::choose();
        QVERIFY(m_output.simulator);
        setInputSimulator(m_output.simulator.get());
        m_window = std::make_unique<TestMainWindow>();
        m_context.settings = &m_settings;
    }

    void cleanupTestCase()
    {
        if (m_window)
            m_window->waitForTyping(30000);
        setInputSimulator(nullptr);
        m_window.reset();
        m_output.simulator.reset();
        m_userKeyboard.reset();
        m_userConnection.reset();
        m_receiver.stop();
        m_sway.stop();
    }

    // Each case starts from the user's keyboard, the seat's last one.
    void init()
    {
        QVERIFY(m_receiver.clear());
        QCOMPARE(sendKeyChord(m_userKeyboard.get(), {Qt::Key_Shift}), 2);
    }

    void choosesTheVirtualKeyboardOnce()
    {
        QCOMPARE(int(m_output.backend), int(KeyOutput::Backend::WaylandKeyboard));
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(log.filter(QStringLiteral("key output:")).size(), 1);
        QVERIFY2(log.filter(QStringLiteral("Wayland virtual keyboard")).size() == 1, qPrintable(log.join('\n')));
    }

    // The texts as typed results (dynamic mode) and as pasted ones.
    void texts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        using namespace TypingTexts;
        const QList<std::pair<const char*, QString>> texts{
            {"ascii", kAscii},       {"chinese", kChinese},  {"mixed", kMixed}, {"beyond the basic plane", kBeyondBasicPlane},
            {"line break and tab", kLineBreakAndTab}, {"paragraph", kParagraph},
        };
        for (const auto& [name, text] : texts)
            QTest::newRow(qPrintable(QStringLiteral("typing %1").arg(QLatin1String(name)))) << kTypingMode << text << text;
        QTest::newRow("typing CR LF") << kTypingMode << QStringLiteral("one\r\ntwo") << QStringLiteral("one\ntwo");
        QTest::newRow("paste ascii") << kPasteMode << kAscii << kAscii;
        QTest::newRow("paste paragraph") << kPasteMode << kParagraph << kParagraph;
    }
    void texts()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        m_settings.asr_typingOutputMode = mode;
        m_window->typingSlot(&m_context, text, QString(), text, -1);
        QVERIFY2(arrives(expected), qPrintable(TypingTexts::difference(m_receiver.text(), expected)));
        if (mode == kPasteMode)
            QCOMPARE(compositorClipboard(), text);
    }

    // A later result replaces what of the earlier one differs, also when it
    // needs keys the earlier keymap did not hold.
    void changedResult()
    {
        m_settings.asr_typingOutputMode = kTypingMode;
        m_window->typingSlot(&m_context, QStringLiteral("今天天气"), QString(), QString(), -1);
        QVERIFY(arrives(QStringLiteral("今天天气")));
        m_window->typingSlot(&m_context, QStringLiteral("今天的🌞 sunny"), QStringLiteral("今天天气"), QString(), -1);
        QVERIFY2(arrives(QStringLiteral("今天的🌞 sunny")), qPrintable(m_receiver.text()));
    }

    // Key chords with modifiers: select all, then type over the selection.
    void chords()
    {
        m_settings.asr_typingOutputMode = kTypingMode;
        m_window->typingSlot(&m_context, QStringLiteral("old text"), QString(), QString(), -1);
        QVERIFY(arrives(QStringLiteral("old text")));
        QCOMPARE(sendKeyChord(inputSimulator(), {Qt::Key_Control, Qt::Key_A}), 4);
        QVERIFY(inputSimulator()->typeText(QStringLiteral("new")));
        QVERIFY2(arrives(QStringLiteral("new")), qPrintable(m_receiver.text()));
        QCOMPARE(inputSimulator()->lastError(), int(IInputSimulator::NoError));
    }

    // What the desktop portal's key output checks characters against: the
    // keymap the compositor gives a keyboard of this program, here the one
    // of the keyboard that typed last.
    void compositorKeymapIsRead()
    {
        QVERIFY(inputSimulator()->typeText(QStringLiteral("ab")));
        QVERIFY(arrives(QStringLiteral("ab")));
        QString source;
        const std::unique_ptr<CompositorKeymap> keymap = CompositorKeymap::read(WaylandConnection::shared(), &source);
        QVERIFY(keymap);
        QCOMPARE(source, QStringLiteral("the compositor's keymap"));
        QCOMPARE(keymap->keysymFor('a'), uint32_t('a'));
        QCOMPARE(keymap->keysymFor(0x1009f98), uint32_t(0)); // a character never typed here
    }

    void unknownKeySaysWhy()
    {
        QVERIFY(!inputSimulator()->keyDown(Qt::Key_Launch0));
        QCOMPARE(inputSimulator()->lastError(), int(IInputSimulator::UnknownKey));
    }
};

CORVANE_TEST_GUI_MAIN(TestWaylandTyping)
#include "tst_waylandtyping.moc"
