// The OS input actions against a real X server (Xvfb): the key events a Qt
// window gets through XTest.
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/businessLogic/OsFunctionImpl.h"
#include "systems/IInputSimulator.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>

namespace {

// The key events that reach it, in order: +key pressed, -key released.
class Recorder : public QWidget
{
public:
    QList<int> events;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // A key that stays down long enough is repeated by the X server, which would add a number
        // of events that depends on timing.
        if (!e->isAutoRepeat())
            events << e->key();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (!e->isAutoRepeat())
            events << -e->key();
    }
};

} // namespace

// Each row calls one OsFunctionImpl action and compares it with what the focused Recorder window
// received. The events make a round trip through the X server, so the window must hold the input
// focus before the first row and every comparison has to wait for delivery.
class TestOsFunctionX11 : public QObject
{
    Q_OBJECT

private:
    // A connection of the test's own, apart from the one Qt holds; it serves to set the input
    // focus.
    Display* m_x = nullptr;
    Recorder* m_window = nullptr;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "no X display: this test runs under xvfb-run");
        m_window = new Recorder;
        m_window->setGeometry(100, 100, 300, 60);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Sets the focus directly, without relying on a window manager to do it. The window must
        // be exposed first, because X answers a focus request for a window that is not viewable
        // with an error. XSync then waits until the server has handled the request, before Qt is
        // asked about activation.
        XSetInputFocus(m_x, Window(m_window->winId()), RevertToParent, CurrentTime);
        XSync(m_x, False);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    void cleanupTestCase()
    {
        delete m_window;
        // When no display could be opened, initTestCase() returned early and both pointers are
        // still null; deleting a null window does nothing, but the close needs this check.
        if (m_x)
            XCloseDisplay(m_x);
    }
    // One window serves all rows, so its events have to be emptied between them.
    void init() { m_window->events.clear(); }

    void keys_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QList<int>>("events");
        QTest::newRow("ctrl+shift+a") << 0
                                      << QList<int>{Qt::Key_Control, Qt::Key_Shift, Qt::Key_A, -Qt::Key_Control,
                                                    -Qt::Key_Shift, -Qt::Key_A};
        QTest::newRow("f5") << 1 << QList<int>{Qt::Key_F5, -Qt::Key_F5};
        QTest::newRow("return") << 2 << QList<int>{Qt::Key_Return, -Qt::Key_Return};
        QTest::newRow("alt+tab") << 3 << QList<int>{Qt::Key_Alt, Qt::Key_Tab, -Qt::Key_Alt, -Qt::Key_Tab};
        QTest::newRow("home") << 4 << QList<int>{Qt::Key_Home, -Qt::Key_Home};
    }
    void keys()
    {
        QFETCH(int, action);
        QFETCH(QList<int>, events);
        OsFunctionImpl os;
        switch (action) {
        case 0:
            os.keyChord(int(Qt::ControlModifier | Qt::ShiftModifier), Qt::Key_A);
            break;
        case 1:
            os.keyChord(0, Qt::Key_F5);
            break;
        case 2:
            os.pressEnter();
            break;
        case 3:
            os.switchWindow();
            break;
        default:
            os.keyChord(0, Qt::Key_Home);
        }
        // Waits for the expected number of events, then 100 ms more, so that a surplus event still
        // arrives in time to fail the comparison below.
        QTRY_COMPARE(m_window->events.size(), events.size());
        QTest::qWait(100);
        // Shift with A arrives as the key of the shifted symbol.
        QList<int> got = m_window->events;
        for (int& key : got)
            if (qAbs(key) == Qt::Key_A)
                key = key < 0 ? -Qt::Key_A : Qt::Key_A;
        QCOMPARE(got, events);
        QCOMPARE(inputSimulator()->lastError(), int(IInputSimulator::NoError));
    }
};

CORVANE_TEST_GUI_MAIN(TestOsFunctionX11)
#include "tst_osfunction_x11.moc"
