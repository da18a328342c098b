// Key input through XTest against a real X server (Xvfb): keys and chords
// reach a focused window, text reaches a line edit, also characters that the
// keyboard map lacks, and failures say why.
#include "HookTestUtil.h"
#include "TestMain.h"
#include "systems/IInputSimulator.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <memory>

#include <X11/Xlib.h>

namespace {

// Records the keys that reach it, with their modifiers.
class Recorder : public QLineEdit
{
public:
    // One key code and modifier pair per press, in order of arrival. init() empties it before each
    // test, so an index counts from the start of that test.
    QList<QPair<int, int>> pressed;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Noted before QLineEdit handles the event, so keys that insert no text, such as Alt or
        // Shift alone, are recorded too.
        pressed << qMakePair(e->key(), int(e->modifiers()));
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

class TestInputSimulator : public QObject
{
    Q_OBJECT

private:
    Display* m_x = nullptr;
    Recorder* m_window = nullptr;
    std::unique_ptr<IInputSimulator> m_input;

    void settle() { QTest::qWait(200); }

private slots:
    void initTestCase()
    {
        HookTest::installLog();
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "no X display: this test runs under xvfb-run");
        m_window = new Recorder;
        m_window->setGeometry(100, 100, 300, 60);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // X answers a focus request for a window that is not viewable with a BadMatch error, so
        // this comes after the wait for exposure.
        XSetInputFocus(m_x, Window(m_window->winId()), RevertToParent, CurrentTime);
        // Xlib buffers requests; the sync sends this one and waits until the server has handled
        // it.
        XSync(m_x, False);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_input.reset(createPlatformInputSimulator());
    }

    void cleanupTestCase()
    {
        m_input.reset();
        delete m_window;
        if (m_x)
            XCloseDisplay(m_x);
    }

    void init()
    {
        // Key events of the previous test may still be on their way through the server; waiting
        // before the two clears keeps them out of this test.
        settle();
        m_window->clear();
        m_window->pressed.clear();
    }

    void keys()
    {
        QVERIFY(m_input->keyDown(Qt::Key_A));
        QVERIFY(m_input->keyUp(Qt::Key_A));
        QVERIFY(m_input->keyDown(Qt::ShiftModifier));
        QVERIFY(m_input->keyDown(Qt::Key_7));
        QVERIFY(m_input->keyUp(Qt::Key_7));
        QVERIFY(m_input->keyUp(Qt::ShiftModifier));
        QCOMPARE(m_input->lastError(), int(IInputSimulator::NoError));
        // The first key gives "a"; 7 with Shift held gives "&" on a US keyboard map. The events
        // come back through the X server, hence the retry.
        QTRY_COMPARE(m_window->text(), QStringLiteral("a&"));
    }

    // The mouse's AI hotkey: Alt, Shift, Z, X held in order, let go backwards.
    void chord()
    {
        // The count is of events sent: four presses and four releases.
        QCOMPARE(sendKeyChord(m_input.get(), {Qt::Key_Alt, Qt::Key_Shift, Qt::Key_Z, Qt::Key_X}), 8);
        const int altShift = int(Qt::AltModifier | Qt::ShiftModifier);
        QTRY_COMPARE(m_window->pressed.size(), 4);
        // Entries 0 and 1 are Alt and Shift themselves, so the letters start at 2, when both
        // modifiers are down.
        QCOMPARE(m_window->pressed[2], qMakePair(int(Qt::Key_Z), altShift));
        QCOMPARE(m_window->pressed[3], qMakePair(int(Qt::Key_X), altShift));
    }

    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("keyboard map") << "Hello, World! 1+1=2";
        QTest::newRow("outside the map") << QStringLiteral("café €5 жук");
    }

    void text()
    {
        QFETCH(QString, text);
        QVERIFY(m_input->typeText(text));
        QTRY_COMPARE(m_window->text(), text);
    }

    void unknownKey()
    {
        QVERIFY(!m_input->keyDown(Qt::Key_Launch5));
        QCOMPARE(m_input->lastError(), int(IInputSimulator::UnknownKey));
        QVERIFY(m_input->keyDown(Qt::Key_Escape));
        QVERIFY(m_input->keyUp(Qt::Key_Escape));
        // The earlier failure must not stick: a later key that succeeds sets the error back.
        QCOMPARE(m_input->lastError(), int(IInputSimulator::NoError));
    }

    void noDisplay()
    {
        // The simulator is made while DISPLAY is unset; creation still gives an object, and the
        // failure shows at the first key. The connection in m_x was opened earlier and stays
        // usable.
        HookTest::EnvScope display("DISPLAY");
        std::unique_ptr<IInputSimulator> input(createPlatformInputSimulator());
        QVERIFY(!input->keyDown(Qt::Key_A));
        QCOMPARE(input->lastError(), int(IInputSimulator::NoDisplay));
        QVERIFY(!input->typeText(QStringLiteral("a")));
        QCOMPARE(sendKeyChord(input.get(), {Qt::Key_Alt, Qt::Key_Z}), 0);
    }
};

CORVANE_TEST_GUI_MAIN(TestInputSimulator)
#include "tst_inputsimulator.moc"
