// The X11 hooks against a real X server (Xvfb), driven with XTest.
#include "HookTestUtil.h"
#include "TestMain.h"

#include "systems/KeyboardHook.h"
#include "systems/MouseHook.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Records the key and wheel events that reach it.
class Recorder : public QWidget
{
public:
    // Qt key codes in order of arrival. They are a different numbering from the `vk` values in
    // g_calls, so the two lists can't be compared directly.
    QList<int> pressed;
    QList<int> released;
    int wheelUps = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { pressed << e->key(); }
    void keyReleaseEvent(QKeyEvent* e) override { released << e->key(); }
    void wheelEvent(QWheelEvent* e) override
    {
        // A positive vertical delta is a scroll up, so wheel-down events reach the window
        // uncounted.
        if (e->angleDelta().y() > 0)
            ++wheelUps;
    }
};

// One handler invocation: WmKeyDown or WmKeyUp, the virtual-key code and the Qt modifier bits.
// Letters use their uppercase ASCII value, so V is 0x56 and K is 0x4B.
struct Call
{
    int message;
    int vk;
    int bits;
};

// Shared by the recording handler and the cases. init() empties it before each case, and some
// cases empty it again midway so that earlier keys don't satisfy later checks.
QList<Call> g_calls;

void recordCall(int message, int vk, int bits)
{
    g_calls << Call{message, vk, bits};
}

// Repeats of a held key count one by one, which is what heldKeysRepeat() measures.
int countKey(int message, int vk)
{
    int n = 0;
    for (const Call& c : qAsConst(g_calls)) {
        if (c.message == message && c.vk == vk)
            ++n;
    }
    return n;
}

bool sawKey(int message, int vk)
{
    return countKey(message, vk) > 0;
}

// An exact value to compare with Call::bits, 0x0E000000 in Qt's numbering. Meta is absent, so an
// equality check also proves that a held Super is not reported.
const int kChordBits = int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);

} // namespace

// Ctrl, Shift and Alt held, as the hook's key state has them.
const KeyboardHook::TrackedKeyState& chordKeys()
{
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static KeyboardHook::TrackedKeyState keys = [] {
        KeyboardHook::TrackedKeyState k;
        for (int vk : {KeyboardHook::VkLControl, KeyboardHook::VkLShift, KeyboardHook::VkLMenu})
            k.press(vk);
        return k;
    }();
    return keys;
}

// Each case injects input through m_x and looks at both ends: g_calls for what the handlers got,
// the Recorder for what the window got. Checks that something arrived poll with QTRY; checks that
// something did not arrive come after settle(), since an event still on its way would let them
// pass wrongly.
class TestX11Hooks : public QObject
{
    Q_OBJECT

private:
    Display* m_x = nullptr;
    Recorder* m_window = nullptr;

    void keyCode(unsigned int code, bool press)
    {
        // For XTest the last argument is a delay, and CurrentTime is 0, so the event is due at
        // once. XSync waits until the server has handled the request, which keeps injected events
        // in order; it does not wait for the hook or the window.
        XTestFakeKeyEvent(m_x, code, press ? True : False, CurrentTime);
        XSync(m_x, False);
    }
    void key(KeySym sym, bool press) { keyCode(XKeysymToKeycode(m_x, sym), press); }
    // Takes a keycode rather than a keysym, so that the mapping case can press a given key
    // whatever it currently means. The modifiers go down first and come up last, so both the
    // letter's press and its release happen with all three held.
    void chordOfCode(unsigned int letter)
    {
        for (KeySym m : {XK_Control_L, XK_Shift_L, XK_Alt_L})
            key(m, true);
        keyCode(letter, true);
        keyCode(letter, false);
        for (KeySym m : {XK_Alt_L, XK_Shift_L, XK_Control_L})
            key(m, false);
    }
    void chord(KeySym letter) { chordOfCode(XKeysymToKeycode(m_x, letter)); }
    // The two keysyms are the plain and the shifted level of the one key. The chord holds Shift,
    // so the second one matters too.
    void mapKey(unsigned int code, KeySym lower, KeySym upper)
    {
        KeySym syms[] = {lower, upper};
        XChangeKeyboardMapping(m_x, int(code), 2, syms, 1);
        XSync(m_x, False);
    }
    // In X the wheel is a pair of buttons: 4 scrolls up and 5 scrolls down, one press and release
    // per notch.
    void button(unsigned int b, bool press)
    {
        XTestFakeButtonEvent(m_x, b, press ? True : False, CurrentTime);
        XSync(m_x, False);
    }
    // Lets every injected event travel: hook, then the window.
    void settle() { QTest::qWait(200); }

private slots:
    void initTestCase()
    {
        HookTest::installLog();
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "no X display: this test runs under xvfb-run");
        int ev, err, major, minor;
        QVERIFY(XTestQueryExtension(m_x, &ev, &err, &major, &minor));

        m_window = new Recorder;
        m_window->setGeometry(100, 100, 300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // X refuses the focus to a window that is not viewable, hence the wait for exposure first.
        // Fake keys go to whichever window holds the focus.
        XSetInputFocus(m_x, Window(m_window->winId()), RevertToParent, CurrentTime);
        XSync(m_x, False);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Button events go to the window under the pointer. (250, 200) is the middle of the
        // window, which spans 100 to 400 across and 100 to 300 down; -1 means the screen the
        // pointer is on.
        XTestFakeMotionEvent(m_x, -1, 250, 200, CurrentTime);
        XSync(m_x, False);

        KeyboardHook::setBackendFactory(nullptr);
        KeyboardHook::registerHandler(QStringLiteral("test"), &recordCall);
        QVERIFY(KeyboardHook::isInstalled());
    }

    void cleanupTestCase()
    {
        // An empty name removes the handlers whatever they were registered as, which takes the
        // hook down before the window and the display go.
        KeyboardHook::unregisterHandler(QString());
        delete m_window;
        if (m_x)
            XCloseDisplay(m_x);
    }

    void init()
    {
        // Waits before clearing, so that late events of the previous case land in the lists now
        // and not in the next case.
        settle();
        g_calls.clear();
        m_window->pressed.clear();
        m_window->released.clear();
    }

    void withheldChordReachesHandlersOnly()
    {
        chord(XK_v);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x56));
        settle();
        QVERIFY(sawKey(KeyboardHook::WmKeyDown, 0x56));
        // The key-down and the key-up must both carry the full chord, because the modifiers are
        // still held when the letter is let go.
        for (const Call& c : qAsConst(g_calls)) {
            if (c.vk == 0x56)
                QCOMPARE(c.bits, int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
        }
        // Without this, a window that had lost the focus would pass the two checks below.
        QVERIFY2(m_window->pressed.contains(Qt::Key_Control), "the window has the focus");
        QVERIFY(!m_window->pressed.contains(Qt::Key_V));
        QVERIFY(!m_window->released.contains(Qt::Key_V));
    }

    // Only the chord's own keys are withheld: a modifier let go before the
    // letter, and a key typed while the letter is held, reach the window.
    void keysAroundAHeldChordReachTheWindow()
    {
        for (KeySym m : {XK_Control_L, XK_Shift_L, XK_Alt_L})
            key(m, true);
        key(XK_v, true);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyDown, 0x56));
        settle();
        // From here to the release of V the chord is incomplete, yet V's key-up must still be
        // withheld from the window.
        key(XK_Alt_L, false);
        settle();
        key(XK_k, true);
        key(XK_k, false);
        settle();
        key(XK_v, false);
        key(XK_Shift_L, false);
        key(XK_Control_L, false);
        // Control is let go last, so once its release has arrived the earlier events have had
        // their turn.
        QTRY_VERIFY(m_window->released.contains(Qt::Key_Control));
        QVERIFY(m_window->pressed.contains(Qt::Key_Meta)); // Alt, with Shift held
        // A press delivered without its release would leave the key held down in the application.
        for (int k : qAsConst(m_window->pressed))
            QVERIFY2(m_window->released.contains(k),
                     qPrintable("stuck down in the window: " + QString::number(k)));
        QVERIFY(m_window->pressed.contains(Qt::Key_K));
        QVERIFY(m_window->released.contains(Qt::Key_K));
        QVERIFY(!m_window->pressed.contains(Qt::Key_V));
        QVERIFY(sawKey(KeyboardHook::WmKeyDown, 0x4B));
        QVERIFY(sawKey(KeyboardHook::WmKeyUp, 0x56));
    }

    // The table decides both: with Super held as well, the chord is still
    // one (the other modifiers do not matter), so it is grabbed and withheld.
    void chordWithSuperIsWithheld()
    {
        for (KeySym m : {XK_Control_L, XK_Shift_L, XK_Alt_L, XK_Super_L})
            key(m, true);
        key(XK_x, true);
        key(XK_x, false);
        for (KeySym m : {XK_Super_L, XK_Alt_L, XK_Shift_L, XK_Control_L})
            key(m, false);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x58));
        QTRY_VERIFY(m_window->released.contains(Qt::Key_Control));
        settle();
        QVERIFY(!m_window->pressed.contains(Qt::Key_X));
        QVERIFY(!m_window->released.contains(Qt::Key_X));
        for (const Call& c : qAsConst(g_calls)) {
            if (c.vk == 0x58) {
                QCOMPARE(c.bits, kChordBits);
                // The decision function must agree with what the hook did, for the key-down and
                // the key-up alike.
                QVERIFY(KeyboardHook::shouldSwallow({0, c.message, c.vk}, chordKeys()));
            }
        }
    }

    // A held key repeats its key-down for the handlers, as the server's
    // typematic rate has it, and ends with one key-up; a held chord repeats
    // too and stays withheld, and the keyboard is free afterwards.
    void heldKeysRepeat()
    {
        key(XK_k, true);
        // The server's delay is 660 ms, then every 40 ms; a busy machine only
        // makes the repeats come later.
        QTRY_VERIFY_WITH_TIMEOUT(countKey(KeyboardHook::WmKeyDown, 0x4B) >= 4, 10000);
        key(XK_k, false);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x4B));
        QVERIFY2(countKey(KeyboardHook::WmKeyDown, 0x4B) >= 4,
                 qPrintable(QString::number(countKey(KeyboardHook::WmKeyDown, 0x4B))));
        // X reports auto-repeat as release and press pairs unless a client asks otherwise; the
        // handlers must see only the real release.
        QCOMPARE(countKey(KeyboardHook::WmKeyUp, 0x4B), 1);
        QCOMPARE(g_calls.last().message, int(KeyboardHook::WmKeyUp));

        g_calls.clear();
        for (KeySym m : {XK_Control_L, XK_Shift_L, XK_Alt_L})
            key(m, true);
        key(XK_v, true);
        QTRY_VERIFY_WITH_TIMEOUT(countKey(KeyboardHook::WmKeyDown, 0x56) >= 4, 10000);
        key(XK_v, false);
        for (KeySym m : {XK_Alt_L, XK_Shift_L, XK_Control_L})
            key(m, false);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x56));
        QVERIFY(countKey(KeyboardHook::WmKeyDown, 0x56) >= 4);
        settle();
        QVERIFY(!m_window->pressed.contains(Qt::Key_V));
        QVERIFY(!m_window->released.contains(Qt::Key_V));

        // A grab left over from the held chord would keep this plain key from the window.
        key(XK_k, true);
        key(XK_k, false);
        QTRY_VERIFY(m_window->released.contains(Qt::Key_K));
    }

    // Same modifiers, but C is not one of the withheld letters, so the modifiers alone must not
    // hold a key back.
    void chordOfAnotherLetterReachesBoth()
    {
        chord(XK_c);
        QTRY_VERIFY(m_window->released.contains(Qt::Key_C));
        QVERIFY(m_window->pressed.contains(Qt::Key_C));
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x43));
    }

    void ordinaryKeyReachesBoth()
    {
        key(XK_k, true);
        key(XK_k, false);
        QTRY_VERIFY(m_window->released.contains(Qt::Key_K));
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x4B));
        QVERIFY(sawKey(KeyboardHook::WmKeyDown, 0x4B));
        // The list was emptied in init(), so the first entry is K's key-down, with no modifier
        // held.
        QCOMPARE(g_calls.first().bits, 0);
        QVERIFY(m_window->pressed.contains(Qt::Key_K));
    }

    void pausedChordReachesTheWindow()
    {
        KeyboardHook::setPaused(true);
        chord(XK_v);
        QTRY_VERIFY(m_window->released.contains(Qt::Key_V));
        KeyboardHook::setPaused(false);
        // The window already has V's release by now, so the whole letter has passed without a
        // handler call.
        QVERIFY(g_calls.isEmpty());

        chord(XK_v); // withheld again
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x56));
        // The paused chord left a V in this list, which would fail the check below.
        m_window->pressed.clear();
        settle();
        QVERIFY(!m_window->pressed.contains(Qt::Key_V));
    }

    // A new keyboard mapping moves V to another key: the chord is withheld
    // there, and the old key is let go.
    void withheldLettersFollowTheKeyboardMapping()
    {
        int min = 0, max = 0;
        XDisplayKeycodes(m_x, &min, &max);
        const unsigned int oldV = XKeysymToKeycode(m_x, XK_v);
        unsigned int spare = 0;
        // Searches from the highest keycode down for a key with no keysym on any level. Zero can
        // stand for "none found" because X keycodes start at 8.
        for (int code = max; code >= min && !spare; --code) {
            int count = 0;
            KeySym* syms = XGetKeyboardMapping(m_x, KeyCode(code), 1, &count);
            bool empty = true;
            for (int i = 0; i < count; ++i)
                empty = empty && syms[i] == NoSymbol;
            XFree(syms);
            if (empty)
                spare = unsigned(code);
        }
        QVERIFY(spare && oldV);
        mapKey(spare, XK_v, XK_V);
        // F20 goes on both levels, so the chord's Shift still yields F20.
        mapKey(oldV, XK_F20, XK_F20);
        // A failing check returns from the function, so the mapping is restored by a guard;
        // otherwise the later cases would run with V on the wrong key.
        auto restore = qScopeGuard([&] {
            mapKey(oldV, XK_v, XK_V);
            mapKey(spare, NoSymbol, NoSymbol);
            settle();
        });
        // Gives the hook and Qt time to take in the new mapping before the chord is pressed.
        settle();

        chordOfCode(spare);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x56));
        settle();
        QVERIFY(!m_window->pressed.contains(Qt::Key_V));
        chordOfCode(oldV); // now F20: not withheld
        QTRY_VERIFY(m_window->released.contains(Qt::Key_F20));
    }

    // The hook goes from inside its own event delivery, and comes back.
    void handlerRemovingTheHook()
    {
        // Q's key-down removes both this handler and "test" while the hook is still delivering
        // that event.
        KeyboardHook::registerHandler(QStringLiteral("zz"), [](int message, int vk, int) {
            if (message == KeyboardHook::WmKeyDown && vk == 0x51)
                KeyboardHook::unregisterHandler(QString());
        });
        key(XK_q, true);
        key(XK_q, false);
        QTRY_VERIFY(!KeyboardHook::isInstalled());
        // The key that triggered the removal still reaches the window, with its release.
        QTRY_VERIFY(m_window->released.contains(Qt::Key_Q));
        settle();

        // Registering a handler is enough to install the hook again.
        KeyboardHook::registerHandler(QStringLiteral("test"), &recordCall);
        QVERIFY(KeyboardHook::isInstalled());
        g_calls.clear();
        key(XK_k, true);
        key(XK_k, false);
        QTRY_VERIFY(sawKey(KeyboardHook::WmKeyUp, 0x4B));
    }

    void wheelWithLeftButtonHeldEmitsTheSignal()
    {
        MouseHook::setBackendFactory(nullptr);
        MouseEventHelper* helper = MouseEventHelper::instance();
        helper->registerEvents();
        QVERIFY(MouseHook::isInstalled());
        // The spies must exist before the first wheel event, as they record only what is emitted
        // after their creation.
        QSignalSpy up(helper, &MouseEventHelper::leftButtonScrollUp);
        QSignalSpy down(helper, &MouseEventHelper::leftButtonScrollDown);
        m_window->wheelUps = 0;

        button(4, true); // no button held: nothing
        button(4, false);
        settle();
        // The scroll without a button gives no signal but does reach the window, so wheelUps is 1
        // before the second half starts.
        QCOMPARE(up.count(), 0);
        QTRY_COMPARE(m_window->wheelUps, 1);

        button(1, true);
        button(4, true);
        button(4, false);
        button(5, true);
        button(5, false);
        button(1, false);
        QTRY_COMPARE(up.count(), 1);
        QTRY_COMPARE(down.count(), 1);
        settle();
        // Checked again after a pause, to catch a second signal for the same notch.
        QCOMPARE(up.count(), 1);
        // Watched, not taken: the window still scrolled.
        QTRY_COMPARE(m_window->wheelUps, 2);
    }
};

CORVANE_TEST_GUI_MAIN(TestX11Hooks)
#include "tst_x11hooks.moc"
