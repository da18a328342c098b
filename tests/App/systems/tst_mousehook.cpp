/*
 * Checks the mouse hook: turning the wheel with the left button held calls one of two named
 * handlers, and MouseEventHelper turns those calls into signals. The first test hands events
 * straight to procedure() with a made-up button state, and the second tries the real backend
 * without a display. The last one installs through FakeHooks and follows a wheel event through the
 * handler and the event loop to the signal. Handlers and the backend factory are shared by the
 * process, so a test sets what it needs itself.
 */
#include "HookTestUtil.h"
#include "TestMain.h"

#include "systems/MouseHook.h"
#include "systems/fake/FakeHooks.h"

#include <QSignalSpy>

using namespace MouseHook;

namespace {

// Gives the procedure a fixed answer about the left button, so no real mouse state is involved.
class Buttons : public IButtonState
{
public:
    explicit Buttons(bool left) : m_left(left) {}
    bool isLeftButtonDown() const override { return m_left; }

private:
    bool m_left;
};

} // namespace

class TestMouseHook : public QObject
{
    Q_OBJECT

private slots:
    void init() { HookTest::installLog(); }

    void procedureRules_data()
    {
        QTest::addColumn<bool>("left");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("called");

        QTest::newRow("left held, wheel away") << true << 0 << int(WmMouseWheel) << 120 << "up";
        QTest::newRow("left held, wheel towards") << true << 0 << int(WmMouseWheel) << -120 << "down";
        // The sign alone picks the direction, and the size has no threshold: 30, a quarter of the
        // usual notch of 120, already counts, and so does -1. A delta of 0 calls nothing.
        QTest::newRow("left held, high-resolution 30") << true << 0 << int(WmMouseWheel) << 30 << "up";
        QTest::newRow("left held, high-resolution -1") << true << 0 << int(WmMouseWheel) << -1 << "down";
        QTest::newRow("left held, delta 0") << true << 0 << int(WmMouseWheel) << 0 << "";
        QTest::newRow("no button, wheel") << false << 0 << int(WmMouseWheel) << 120 << "";
        QTest::newRow("left held, horizontal wheel") << true << 0 << int(WmMouseHWheel) << 120 << "";
        QTest::newRow("left button press") << true << 0 << int(WmLButtonDown) << 0 << "";
        QTest::newRow("code not an action") << true << 1 << int(WmMouseWheel) << 120 << "";
    }
    void procedureRules()
    {
        QFETCH(bool, left);
        QFETCH(int, code);
        QFETCH(int, message);
        QFETCH(int, delta);
        QFETCH(QString, called);

        QStringList calls;
        // The lambdas refer to the local list, so they must not stay registered after this
        // function returns.
        setHandler(QStringLiteral("LButton_WheelUp"), [&] { calls << "up"; });
        setHandler(QStringLiteral("LButton_WheelDown"), [&] { calls << "down"; });
        MouseEvent event;
        event.code = code;
        event.message = message;
        event.mouseData = wheelData(delta);
        procedure(&event, Buttons(left));
        procedure(nullptr, Buttons(left)); // no event: nothing, no crash
        // Cleared before the comparison, because a failing QCOMPARE returns at once and would
        // leave handlers that point to a list that is gone.
        clearHandlers();
        QCOMPARE(calls, called.isEmpty() ? QStringList() : QStringList{called});
    }

    void withoutDisplayNothingIsInstalled()
    {
        HookTest::EnvScope noDisplay("DISPLAY");
        setBackendFactory(nullptr);
        int code = 0;
        // Failure is reported twice, by the result and by the code. The variable starts at 0, so
        // the 1 was written by install().
        QVERIFY(!install(&code));
        QCOMPARE(code, 1);
        QVERIFY(!isInstalled());
        QVERIFY(
            HookTest::logHas(HookTest::takeLog(),
                             QStringLiteral("mouse hook not installed: no X display (DISPLAY is not set)")));
    }

    // The handlers post queued calls: the signal comes after the procedure has
    // returned, once per wheel message.
    void signalsComeAfterTheProcedure()
    {
        FakeHooks::reset();
        setBackendFactory(&FakeHooks::createMouse);
        MouseEventHelper* helper = MouseEventHelper::instance();
        QCOMPARE(helper->parent(), QCoreApplication::instance());
        QVERIFY(!helper->isRegistered());
        helper->registerEvents();
        QVERIFY(helper->isRegistered());
        QVERIFY(isInstalled());

        QSignalSpy up(helper, &MouseEventHelper::leftButtonScrollUp);
        QSignalSpy down(helper, &MouseEventHelper::leftButtonScrollDown);
        MouseEvent wheel;
        wheel.message = WmMouseWheel;
        wheel.mouseData = wheelData(120);
        procedure(&wheel, Buttons(true));
        // Still 0 straight after the procedure: the signal waits for the event loop, which the
        // retry below runs.
        QCOMPARE(up.count(), 0);
        QTRY_COMPARE(up.count(), 1);

        wheel.mouseData = wheelData(-120);
        procedure(&wheel, Buttons(true));
        procedure(&wheel, Buttons(true));
        QTRY_COMPARE(down.count(), 2);
        // One more round of events, so that a surplus signal would show; the two downward turns
        // must leave the upward count at 1.
        QCoreApplication::processEvents();
        QCOMPARE(up.count(), 1);
        const QStringList log = HookTest::takeLog();
        QVERIFY(HookTest::logHas(
            log, QStringLiteral("MouseEventHelper::leftButtonScrollUp from mouse hook thread signals")));
        QVERIFY(HookTest::logHas(log, QStringLiteral("LButton_WheelDown")));

        // Asked again while registered: still the one hook.
        helper->registerEvents();
        // A second hook or a doubled handler would show here or in the next count, which goes from
        // 2 to 3 for one wheel event.
        QCOMPARE(FakeHooks::mouse().installs, 1);
        procedure(&wheel, Buttons(true));
        QTRY_COMPARE(down.count(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(down.count(), 3);
    }
};

CORVANE_TEST_MAIN(TestMouseHook)
#include "tst_mousehook.moc"
