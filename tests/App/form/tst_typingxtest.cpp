// The typing output through XTest on a real X server (Xvfb) into a line edit
// of another program, as a user's focused application: the partial results of
// an utterance, ASCII and Chinese (most of it outside the keyboard map, so
// typed on rotating spare keycodes), replace each other and leave exactly the
// final text.
#include "MainWindowFixture.h"
#include "TestMain.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "systems/IInputSimulator.h"

#include <QProcess>

#include <memory>

#include <X11/Xlib.h>

class TestTypingXTest : public QObject
{
    Q_OBJECT

private:
    Display* m_x = nullptr;
    QProcess m_target;
    QString m_text;
    std::unique_ptr<IInputSimulator> m_input;
    std::unique_ptr<TestMainWindow> m_window;
    MouseSetting m_settings;
    DeviceContext m_context;

    Window m_targetWindow = 0;

    // Reads what the target printed: its window and its text.
    void readTarget()
    {
        while (m_target.canReadLine()) {
            const QByteArray line = m_target.readLine().trimmed();
            if (line.startsWith("window "))
                m_targetWindow = Window(line.mid(7).toULongLong());
            else if (line.startsWith("text "))
                m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
            else if (line == "text")
                m_text.clear();
        }
    }
    QString targetText()
    {
        m_target.waitForReadyRead(50);
        readTarget();
        return m_text;
    }

private slots:
    void initTestCase()
    {
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "no X display: this test runs under xvfb-run");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        m_target.setProcessEnvironment(env);
        m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_target.start(QStringLiteral(TYPING_TARGET), QStringList());
        QVERIFY(m_target.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT((targetText(), m_targetWindow != 0), 10000);
        const Window window = m_targetWindow;
        // Focus once the window is mapped.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                XWindowAttributes attributes;
                return XGetWindowAttributes(m_x, window, &attributes) && attributes.map_state == IsViewable;
            }(),
            10000);
        XSetInputFocus(m_x, window, RevertToParent, CurrentTime);
        XSync(m_x, False);
        m_window = std::make_unique<TestMainWindow>();
        m_input.reset(createPlatformInputSimulator());
        setInputSimulator(m_input.get());
        m_settings.asr_typingOutputMode = 1;
        m_context.settings = &m_settings;
    }
    void cleanupTestCase()
    {
        setInputSimulator(nullptr);
        m_input.reset();
        m_target.kill();
        m_target.waitForFinished();
        if (m_x)
            XCloseDisplay(m_x);
    }
    void init()
    {
        // Whatever the last case left: erased as a partial result would be.
        QTest::qWait(200);
        const QString left = targetText();
        if (!left.isEmpty())
            m_window->typingSlot(&m_context, QString(), left, QString(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(targetText(), QString(), 10000);
    }

    void partialResults_data()
    {
        QTest::addColumn<QStringList>("partials");
        QTest::newRow("ascii") << QStringList{"Hel", "Hello wor", "Hello, world", "Hello, world! 1+1=2"};
        QTest::newRow("chinese") << QStringList{QStringLiteral("今天"), QStringLiteral("今天天气"),
                                                QStringLiteral("今天天汽很好"),
                                                QStringLiteral("今天天气很好，我们去公园散步吧。")};
        // More characters outside the keyboard map than there are spare
        // keycodes, in one piece: the rotation wraps and waits.
        QTest::newRow("long chinese")
            << QStringList{QStringLiteral("语音鼠标把说的话变成文字，输入到任何程序里面去，中文英文都可以。")};
        QTest::newRow("mixed") << QStringList{QStringLiteral("Corvane 语音"),
                                              QStringLiteral("Corvane 语音输入 OK\U0001F600")};
    }
    void partialResults()
    {
        QFETCH(QStringList, partials);
        QString previous;
        for (const QString& text : partials) {
            m_window->typingSlot(&m_context, text, previous, text, -1);
            previous = text;
        }
        QTRY_COMPARE_WITH_TIMEOUT(targetText(), partials.last(), 10000);
    }
};

CORVANE_TEST_GUI_MAIN(TestTypingXTest)
#include "tst_typingxtest.moc"
