/*
 * Checks the rules of the keyboard hook: which keys it withholds, which handlers it calls, and
 * when its backend is installed, removed and destroyed. Most tests build a KeyEvent, hand it to
 * procedure() with a made-up key state, and read from g_calls what the handlers were given.
 * FakeHooks replaces the X11 backend and records installs, removals and the withholding flag,
 * while DeliveringBackend covers a handler that removes the hook in mid-delivery. The handler
 * table, the pause flag and the backend factory are shared by the whole process, so init() puts
 * them back before each test.
 */
#include "HookTestUtil.h"
#include "TestMain.h"

#include "ThreadSync.h"
#include "systems/KeyboardHook.h"
#include "systems/fake/FakeHooks.h"
#include "systems/linux/OsHelperLinux.h"

#include <QThread>

#include <stdexcept>

using namespace KeyboardHook;

namespace {

struct Call
{
    QString handler;
    int message;
    int vk;
    int bits;
};

// Filled by the handlers that recorder() makes. procedure() is called on the test's own thread
// here, so the list needs no lock, even for a handler that another thread registered.
QList<Call> g_calls;

// The handler keeps its own copy of the name, which need not equal the name it is registered
// under; that is how "b" and its replacement "b2" are told apart.
KeyHandler recorder(const QString& name)
{
    return [name](int message, int vk, int bits) { g_calls << Call{name, message, vk, bits}; };
}

// A fixed set of held keys. The answer goes through TrackedKeyState and not a plain list lookup,
// so that a left or right key also answers for its general code: with VkRControl pressed,
// VkControl is down as well.
class HeldKeys : public IKeyState
{
public:
    explicit HeldKeys(QList<int> keys) : m_keys(std::move(keys)) {}
    bool isDown(int vk) const override
    {
        TrackedKeyState state;
        for (int k : m_keys)
            state.press(k);
        return state.isDown(vk);
    }

private:
    QList<int> m_keys;
};

// A backend that delivers events itself and still uses its own state after
// the procedure returns, as the X11 one does.
class DeliveringBackend : public IBackend
{
public:
    // Set by install() and cleared by the destructor, so null means that no such backend is alive.
    // The tests use it to see when the object is really destroyed, as opposed to just removed.
    static DeliveringBackend* current;
    static bool destroyedWhileDelivering;

    ~DeliveringBackend() override
    {
        // Once true it stays true, so one destruction in mid-delivery is still visible after the
        // object is gone.
        destroyedWhileDelivering = destroyedWhileDelivering || m_delivering;
        current = nullptr;
    }
    bool install(bool) override
    {
        current = this;
        return true;
    }
    // Only notes the call. Removal and destruction are separate steps, and
    // handlerMayRemoveTheHookItself() checks them separately.
    void remove() override { m_removed = true; }
    void setWithholding(bool) override {}

    void deliver(const KeyEvent& event)
    {
        // The flag stays up until the key state has been updated, because the object must survive
        // the handlers and also the line after them.
        m_delivering = true;
        procedure(event, m_keys);
        // Touches a member after the handlers have run. If a handler's unregistering had destroyed
        // this backend, the access would be to freed memory.
        m_keys.apply(event);
        m_delivering = false;
    }
    bool removed() const { return m_removed; }

private:
    TrackedKeyState m_keys;
    bool m_delivering = false;
    bool m_removed = false;
};

DeliveringBackend* DeliveringBackend::current = nullptr;
bool DeliveringBackend::destroyedWhileDelivering = false;

std::unique_ptr<IBackend> createDelivering()
{
    return std::make_unique<DeliveringBackend>();
}

// Left-hand keys; the bits carry no side, so the row with the right-hand keys expects the same
// kAllBits.
const QList<int> kChordLeft = {VkLControl, VkLShift, VkLMenu};
const int kAllBits = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class TestKeyboardHook : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        HookTest::installLog();
        // An empty name unregisters all handlers, and with the last of them the hook goes. This
        // comes before FakeHooks::reset(), so that a removal left over from another test is not
        // counted in the fresh record.
        unregisterHandler(QString());
        // pausedBeforeInstallInstallsWithoutWithholding() ends while paused, and the flag outlives
        // the handlers.
        setPaused(false);
        FakeHooks::reset();
        setBackendFactory(&FakeHooks::createKeyboard);
        g_calls.clear();
    }
    void cleanup()
    {
        unregisterHandler(QString());
        // Some tests switch to another factory; the fake one is put back even when such a test
        // stops at a failed check.
        setBackendFactory(&FakeHooks::createKeyboard);
    }

    // The procedure's rules in one table: what is withheld, the modifier bits
    // every handler sees, and that handlers see every message.
    void procedureRules_data()
    {
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("vk");
        QTest::addColumn<bool>("swallowed");
        QTest::addColumn<int>("bits");

        // Letter key codes equal the capital's ASCII code, so the character itself serves as the
        // code: 'V' is 0x56, the value in the rows below.
        const char* letters = "ABGPUVXYZ";
        for (const char* l = letters; *l; ++l) {
            QTest::addRow("Ctrl+Shift+Alt+%c down", *l)
                << kChordLeft << 0 << int(WmKeyDown) << int(*l) << true << kAllBits;
        }
        QTest::newRow("chord, key up") << kChordLeft << 0 << int(WmKeyUp) << 0x56 << true << kAllBits;
        QTest::newRow("chord, system key down")
            << kChordLeft << 0 << int(WmSysKeyDown) << 0x56 << true << kAllBits;
        QTest::newRow("chord, system key up")
            << kChordLeft << 0 << int(WmSysKeyUp) << 0x56 << true << kAllBits;
        // Only key messages are withheld. A character message passes even while the chord is held,
        // yet the handler still sees it with all three bits.
        QTest::newRow("chord, character message")
            << kChordLeft << 0 << int(WmChar) << 0x56 << false << kAllBits;
        QTest::newRow("chord, system character")
            << kChordLeft << 0 << int(WmSysChar) << 0x56 << false << kAllBits;
        // A code other than 0 turns off withholding but not the handlers: the same V press that is
        // swallowed with code 0 passes here and is still reported.
        QTest::newRow("chord, code not an action")
            << kChordLeft << 3 << int(WmKeyDown) << 0x56 << false << kAllBits;
        // C and W are not among the withheld letters, so the full chord alone is not enough to
        // swallow a key.
        QTest::newRow("Ctrl+Shift+Alt+C") << kChordLeft << 0 << int(WmKeyDown) << 0x43 << false << kAllBits;
        QTest::newRow("Ctrl+Shift+Alt+W") << kChordLeft << 0 << int(WmKeyDown) << 0x57 << false << kAllBits;
        QTest::newRow("Ctrl+Shift+V, no Alt")
            << QList<int>{VkLControl, VkLShift} << 0 << int(WmKeyDown) << 0x56 << false
            << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("right Ctrl, Shift, Alt + A")
            << QList<int>{VkRControl, VkRShift, VkRMenu} << 0 << int(WmKeyDown) << 0x41 << true << kAllBits;
        QTest::newRow("Alt alone + V")
            << QList<int>{VkLMenu} << 0 << int(WmSysKeyDown) << 0x56 << false << int(Qt::AltModifier);
        QTest::newRow("plain V") << QList<int>{} << 0 << int(WmKeyDown) << 0x56 << false << 0;
    }
    void procedureRules()
    {
        QFETCH(QList<int>, held);
        QFETCH(int, code);
        QFETCH(int, message);
        QFETCH(int, vk);
        QFETCH(bool, swallowed);
        QFETCH(int, bits);

        registerHandler(QStringLiteral("SystemShortCut"), recorder(QStringLiteral("SystemShortCut")));
        KeyEvent event;
        event.code = code;
        event.message = message;
        event.vkCode = vk;
        QCOMPARE(procedure(event, HeldKeys(held)), swallowed);
        // One call in each row, swallowed or not: withholding a key does not hide it from the
        // handlers.
        QCOMPARE(g_calls.size(), 1);
        QCOMPARE(g_calls.first().message, message);
        QCOMPARE(g_calls.first().vk, vk);
        QCOMPARE(g_calls.first().bits, bits);
    }

    void pausedHookCallsNothingAndWithholdsNothing()
    {
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        // Registering the first handler installed the backend and switched its withholding on.
        QVERIFY(FakeHooks::keyboard().withholding);

        setPaused(true);
        KeyEvent v;
        v.vkCode = 0x56;
        // The event keeps its default code and message, which count as an ordinary key press: the
        // same object is withheld below once the pause ends.
        QCOMPARE(procedure(v, HeldKeys(kChordLeft)), false);
        QVERIFY(g_calls.isEmpty());
        QVERIFY(isInstalled()); // pausing keeps the hook
        QVERIFY(!FakeHooks::keyboard().withholding);

        setPaused(false);
        QCOMPARE(procedure(v, HeldKeys(kChordLeft)), true);
        QCOMPARE(g_calls.size(), 1);
        QVERIFY(FakeHooks::keyboard().withholding);
    }

    void pausedBeforeInstallInstallsWithoutWithholding()
    {
        // The pause is set while there is no backend to tell, so it must be remembered and applied
        // when the hook is installed.
        setPaused(true);
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        QVERIFY(FakeHooks::keyboard().installed);
        QVERIFY(!FakeHooks::keyboard().withholding);
    }

    void handlersRunInNameOrderAndReplace()
    {
        registerHandler(QStringLiteral("b"), recorder(QStringLiteral("b")));
        registerHandler(QStringLiteral("c"), recorder(QStringLiteral("c")));
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        registerHandler(QStringLiteral("b"), recorder(QStringLiteral("b2")));
        KeyEvent k;
        k.vkCode = 0x4B;
        procedure(k, HeldKeys({}));
        QStringList order;
        for (const Call& c : qAsConst(g_calls))
            order << c.handler;
        // Registered as b, c, a and b again. They run sorted by name, and the second "b" takes the
        // place of the first, so three calls come and not four.
        QCOMPARE(order, (QStringList{"a", "b2", "c"}));
    }

    void throwingHandlerSkipsTheRestOfThatEvent()
    {
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        registerHandler(QStringLiteral("b"),
                        [](int, int, int) { throw std::runtime_error("handler failed"); });
        registerHandler(QStringLiteral("c"), recorder(QStringLiteral("c")));
        // Drops the lines logged so far, so that the exception text found below comes from these
        // two events.
        HookTest::takeLog();

        KeyEvent chord;
        chord.vkCode = 0x56;
        QCOMPARE(procedure(chord, HeldKeys(kChordLeft)), true); // still withheld
        KeyEvent plain;
        plain.vkCode = 0x4B;
        QCOMPARE(procedure(plain, HeldKeys({})), false); // still passed on
        // Two events with one call each: "a" runs before "b" throws, and "c" is not reached either
        // time. The exception does not leave procedure() or change its result.
        QCOMPARE(g_calls.size(), 2);
        QCOMPARE(g_calls.at(0).handler, QStringLiteral("a"));
        QCOMPARE(g_calls.at(1).handler, QStringLiteral("a"));
        QVERIFY(HookTest::logHas(HookTest::takeLog(), QStringLiteral("Exception Happen!!")));
    }

    void hookLivesWhileHandlersDo()
    {
        // A reference to the live record, so the counts read through it follow each step without
        // fetching it again.
        const FakeHooks::Record& r = FakeHooks::keyboard();
        registerHandler(QStringLiteral("A"), recorder(QStringLiteral("A")));
        QCOMPARE(r.installs, 1);
        registerHandler(QStringLiteral("B"), recorder(QStringLiteral("B")));
        QCOMPARE(r.installs, 1);
        unregisterHandler(QStringLiteral("A"));
        QVERIFY(isInstalled());
        QCOMPARE(r.removes, 0);
        unregisterHandler(QStringLiteral("B"));
        QVERIFY(!isInstalled());
        QCOMPARE(r.removes, 1);

        registerHandler(QStringLiteral("A"), recorder(QStringLiteral("A")));
        QCOMPARE(r.installs, 2);
        registerHandler(QStringLiteral("B"), recorder(QStringLiteral("B")));
        // Two handlers go in one call, but the hook is removed once: removes goes from 1 to 2.
        unregisterHandler(QString());
        QVERIFY(!isInstalled());
        QCOMPARE(r.removes, 2);
    }

    void handlerMayChangeTheTableWhileDispatching()
    {
        registerHandler(QStringLiteral("a"), [](int, int, int) {
            unregisterHandler(QStringLiteral("b"));
            registerHandler(QStringLiteral("c"), recorder(QStringLiteral("c")));
        });
        registerHandler(QStringLiteral("b"), recorder(QStringLiteral("b")));
        KeyEvent k;
        k.vkCode = 0x4B;
        // Dispatch works on the table as it stood at the start, so a handler may add and remove
        // entries without disturbing the loop. Here "b" still runs although "a" has just
        // unregistered it, and the new "c" has to wait.
        procedure(k, HeldKeys({}));
        // This event ran on the table as it was; the next one sees the change.
        QCOMPARE(g_calls.size(), 1);
        QCOMPARE(g_calls.first().handler, QStringLiteral("b"));
        g_calls.clear();
        procedure(k, HeldKeys({}));
        QCOMPARE(g_calls.size(), 1);
        QCOMPARE(g_calls.first().handler, QStringLiteral("c"));
    }

    // The handler that removes the hook runs inside the backend's delivery:
    // the backend is removed at once but outlives the delivery.
    void handlerMayRemoveTheHookItself()
    {
        setBackendFactory(&createDelivering);
        // The handler empties the whole table, its own entry included, while it is being called.
        registerHandler(QStringLiteral("a"), [](int, int, int) { unregisterHandler(QString()); });
        // Registration on the main thread installs straight away, so the pointer is already set.
        DeliveringBackend* backend = DeliveringBackend::current;
        QVERIFY(backend);
        KeyEvent k;
        k.vkCode = 0x4B;
        backend->deliver(k);
        QVERIFY(!isInstalled());
        QVERIFY(DeliveringBackend::current == backend && backend->removed());
        // Destruction is put off until the event loop runs, which the retry lets happen; until
        // then the object is removed but alive.
        QTRY_VERIFY(!DeliveringBackend::current);
        QVERIFY(!DeliveringBackend::destroyedWhileDelivering);

        // Outside a delivery the backend goes at once.
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        QVERIFY(DeliveringBackend::current);
        unregisterHandler(QString());
        QVERIFY(!DeliveringBackend::current);
    }

    void failedInstallIsTriedAgain()
    {
        FakeHooks::keyboard().refuseInstall = true;
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        QVERIFY(!isInstalled());
        FakeHooks::keyboard().refuseInstall = false;
        // The table already holds "a", but the hook is not installed, so a second registration
        // tries again. The refused attempt is not counted, which leaves installs at 1.
        registerHandler(QStringLiteral("b"), recorder(QStringLiteral("b")));
        QVERIFY(isInstalled());
        QCOMPARE(FakeHooks::keyboard().installs, 1);
    }

    // A device's listener thread registers its handler: the hook itself is
    // installed by the main thread.
    void registrationFromAnotherThread()
    {
        QThread* worker = QThread::create(
            [] { registerHandler(QStringLiteral("device"), recorder(QStringLiteral("device"))); });
        worker->start();
        QVERIFY(ThreadSync::wait(worker, 5000));
        delete worker;
        // The worker has ended by now. The install is left to the main thread, so the retry is
        // needed to let its event loop run.
        QTRY_VERIFY(isInstalled());
        KeyEvent k;
        k.vkCode = 0x4B;
        procedure(k, HeldKeys({}));
        QCOMPARE(g_calls.size(), 1);
    }

    void osHelperForwardsAndRemovesEverythingWhenDestroyed()
    {
        {
            // The inner scope ends with "b" still registered, so the helper's destructor has to
            // take away both the handler and the hook.
            OsHelperLinux helper;
            helper.registerKeyHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
            helper.registerKeyHandler(QStringLiteral("b"), recorder(QStringLiteral("b")));
            helper.setKeyHookPaused(true);
            QVERIFY(isPaused());
            helper.setKeyHookPaused(false);
            helper.unregisterKeyHandler(QStringLiteral("a"));
            QVERIFY(isInstalled());
        }
        QVERIFY(!isInstalled());
        KeyEvent k;
        procedure(k, HeldKeys({}));
        QVERIFY(g_calls.isEmpty());
    }

    void withoutDisplayNothingIsInstalled()
    {
        HookTest::EnvScope noDisplay("DISPLAY");
        // No factory means the real backend, which needs an X display. cleanup() puts the fake one
        // back.
        setBackendFactory(nullptr); // the real backend
        HookTest::takeLog();
        registerHandler(QStringLiteral("a"), recorder(QStringLiteral("a")));
        QVERIFY(!isInstalled());
        QVERIFY(HookTest::logHas(
            HookTest::takeLog(),
            QStringLiteral("keyboard hook not installed: no X display (DISPLAY is not set)")));
    }

    void trackedKeyState()
    {
        // A right Ctrl press counts for VkRControl and for the general VkControl, but not for the
        // left key; its release clears the general code too, as the left key is not held.
        TrackedKeyState keys;
        KeyEvent e;
        e.vkCode = VkRControl;
        keys.apply(e);
        QVERIFY(keys.isDown(VkControl));
        QVERIFY(keys.isDown(VkRControl));
        QVERIFY(!keys.isDown(VkLControl));
        e.message = WmChar;
        e.vkCode = 0x41;
        keys.apply(e);
        QVERIFY(!keys.isDown(0x41)); // characters are no key presses
        e.message = WmKeyUp;
        e.vkCode = VkRControl;
        keys.apply(e);
        QVERIFY(!keys.isDown(VkControl));
    }
};

CORVANE_TEST_MAIN(TestKeyboardHook)
#include "tst_keyboardhook.moc"
