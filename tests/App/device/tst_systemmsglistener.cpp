// The system-key listener driven by key sequences through the keyboard hook
// (with the recording hook backend): taps, held keys, letter chords, B, Ctrl
// with a digit, the serial-only receiver, model 502, and the identification
// step that starts the listener for products with "is_usbhelper".
#include "AppDirScope.h"
#include "DeviceFixture.h"
#include "LogicFixture.h"
#include "TestMain.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/DeviceConfigHelper.h"
#include "device/DeviceFactories.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/mouse/MouseDevice.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "systems/KeyboardHook.h"
#include "systems/fake/FakeHooks.h"

using namespace LogicTest;
using KeyboardHook::VkLControl;
using KeyboardHook::VkLMenu;
using KeyboardHook::VkLShift;

namespace {

// Letter and digit keys need no such constant, because their virtual-key codes equal their
// character codes, as in 'P' or '1'.
constexpr int kVkF7 = 0x76;
// Qt modifier flags as one int, the form in which Call::modifiers holds what the listener reports.
constexpr int kCtrlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// Milliseconds of the simulated clock. It only moves forward, in Keyboard::send, and is not reset
// between tests, so expectations may rest on differences but not on absolute times.
qint64 g_now = 1000;
// Stands in for the listener's clock, so a 500 ms hold takes no real time and the intervals in the
// expected lists are exact.
qint64 testClock()
{
    return g_now;
}

// Which resolution step got which event.
struct Call
{
    QString step;
    int key;
    int clickCount;
    int interval;
    int status;
    int modifiers;

    // QCOMPARE on two QList<Call> needs this, and it compares every field, so a wrong interval or
    // status fails a test just as a wrong step does.
    bool operator==(const Call& o) const
    {
        return step == o.step && key == o.key && clickCount == o.clickCount && interval == o.interval &&
               status == o.status && modifiers == o.modifiers;
    }
};

// QtTest finds this overload through the argument's namespace and prints the differing entry with
// it. It takes over the returned string and frees it with delete[], which is why the text is
// copied with qstrdup.
char* toString(const Call& c)
{
    return qstrdup(QStringLiteral("%1(key 0x%2, clicks %3, interval %4, status %5, modifiers 0x%6)")
                       .arg(c.step)
                       .arg(c.key, 0, 16)
                       .arg(c.clickCount)
                       .arg(c.interval)
                       .arg(c.status)
                       .arg(c.modifiers, 0, 16)
                       .toUtf8());
}

// Each resolution step is overridden with the same recorder, so the list shows both which steps
// the listener asked and in what order.
class RecordingLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;

    bool resolveKey(const DeviceKeyEvent& e) override { return record("resolveKey", e); }
    bool resolveChordKey(const DeviceKeyEvent& e) override { return record("resolveChordKey", e); }
    bool resolveFunctionKey(const DeviceKeyEvent& e) override { return record("resolveFunctionKey", e); }
    bool handleCombineKey(const DeviceKeyEvent& e) override { return record("handleCombineKey", e); }

    QList<Call> calls;
    // The answer every step gives to the listener. With false the listener goes on counting
    // clicks; with true the next tap counts as a first click again.
    bool handled = false;

private:
    // Copies the event into the list. reserved1 is read as the modifiers, and reserved2 must be 1;
    // otherwise a second entry, "wrong source", is added, which makes any exact comparison of the
    // list fail without a check in each test.
    bool record(const char* step, const DeviceKeyEvent& e)
    {
        calls.append(
            {QLatin1String(step), e.key, e.clickCount, e.clickIntervel, e.KeyPressStatus, e.reserved1});
        if (e.reserved2 != 1)
            calls.append({QStringLiteral("wrong source"), e.key, 0, 0, 0, 0});
        return handled;
    }
};

// A device with a recording logic and a started system-key listener.
struct Rig
{
    // The device gets its ids, key and model before the logic and the listener are built on the
    // context. The ids go into the key in decimal, so the defaults give "receiver-4660-22136", and
    // two default rigs therefore share one key.
    explicit Rig(int model = 7, int vendorId = 0x1234, int productId = 0x5678)
    {
        context.device = new DeviceHardwareInfo;
        context.device->key = QStringLiteral("receiver-%1-%2").arg(vendorId).arg(productId);
        context.device->vendorId = vendorId;
        context.device->productId = productId;
        context.device->setModel(model);
        logic = new RecordingLogic(&context);
        context.logic = logic;
        context.systemListener = new SystemMsgListener(&context);
        context.systemListener->startListening();
    }

    DeviceContext context;
    // The same object as context.logic, kept under its own type so that tests can read calls and
    // set handled.
    RecordingLogic* logic;
};

// Key messages as the hook delivers them, with the modifier state they leave.
class Keyboard
{
public:
    void down(int vk, int afterMs = 0) { send(KeyboardHook::WmKeyDown, vk, afterMs); }
    void up(int vk, int afterMs = 0) { send(KeyboardHook::WmKeyUp, vk, afterMs); }
    // The release follows 30 ms after the press, so the distance between two taps is the second
    // tap's afterMs plus 30.
    void tap(int vk, int afterMs = 0)
    {
        down(vk, afterMs);
        up(vk, 30);
    }

private:
    // The clock moves first, so the listener sees the event at its own time. The procedure is
    // given the key state left by the earlier events, and the current event is applied to it only
    // afterwards; swapping these two steps would let a key count itself as already down or up.
    void send(int message, int vk, int afterMs)
    {
        g_now += afterMs;
        KeyboardHook::KeyEvent event;
        event.message = message;
        event.vkCode = vk;
        KeyboardHook::procedure(event, m_state);
        m_state.apply(event);
    }

    // Belongs to one Keyboard, so each test starts with no key held.
    KeyboardHook::TrackedKeyState m_state;
};

} // namespace

class TestSystemMsgListener : public QObject
{
    Q_OBJECT

private slots:
    // Puts the recording backend and the simulated clock in place before any Rig starts a
    // listener. Both are static settings and stay for all tests of the class.
    void initTestCase()
    {
        registerDeviceMetaTypes();
        FakeHooks::reset();
        KeyboardHook::setBackendFactory(&FakeHooks::createKeyboard);
        SystemMsgListener::setClockForTesting(&testClock);
    }
    void cleanupTestCase()
    {
        KeyboardHook::unregisterHandler(QString());
        KeyboardHook::setBackendFactory(nullptr);
        SystemMsgListener::setClockForTesting(nullptr);
    }

    // With both presses unhandled the second tap is click 2. Its interval is 230: the 30 ms the
    // first tap was held plus the 200 ms pause. Status 0 marks a tap.
    void tapsCountClicks()
    {
        Rig rig;
        Keyboard keys;
        keys.tap(kVkF7);
        keys.tap(kVkF7, 200);
        QCOMPARE(rig.logic->calls,
                 (QList<Call>{{"resolveKey", kVkF7, 1, 0, 0, 0}, {"resolveKey", kVkF7, 2, 230, 0, 0}}));
    }

    // The second tap comes 130 ms after the first, close enough to be click 2, but the logic has
    // handled the first one, so it is reported with clicks 1 and interval 0.
    void handledClickStartsTheCountAgain()
    {
        Rig rig;
        rig.logic->handled = true;
        Keyboard keys;
        keys.tap(kVkF7);
        keys.tap(kVkF7, 100);
        QCOMPARE(rig.logic->calls,
                 (QList<Call>{{"resolveKey", kVkF7, 1, 0, 0, 0}, {"resolveKey", kVkF7, 1, 0, 0, 0}}));
    }

    // Held: the first press gives nothing, the repeat a press, the release a release.
    void heldKey()
    {
        Rig rig;
        Keyboard keys;
        keys.down(kVkF7);
        QVERIFY(rig.logic->calls.isEmpty());
        // This repeat at 500 ms brings the event with status 1. The next one at 530 ms adds
        // nothing, and the release at 560 ms brings status 2, so a hold gives exactly two events
        // however many repeats arrive.
        keys.down(kVkF7, 500);
        keys.down(kVkF7, 30);
        keys.up(kVkF7, 30);
        QCOMPARE(rig.logic->calls,
                 (QList<Call>{{"resolveKey", kVkF7, 1, 0, 1, 0}, {"resolveKey", kVkF7, 1, 0, 2, 0}}));
    }

    // All three modifiers are down while P is tapped, which gives one chord event. The presses and
    // releases of the modifiers themselves must not reach the logic.
    void letterChord()
    {
        Rig rig;
        Keyboard keys;
        keys.down(VkLControl);
        keys.down(VkLMenu);
        keys.down(VkLShift);
        keys.tap('P', 10);
        keys.up(VkLShift);
        keys.up(VkLMenu);
        keys.up(VkLControl);
        QCOMPARE(rig.logic->calls, (QList<Call>{{"resolveChordKey", 'P', 1, 0, 0, kCtrlAltShift}}));
    }

    // Firmware that lets two of the modifiers go before the letter.
    void fastChord_data()
    {
        QTest::addColumn<int>("letterUpAfter");
        QTest::addColumn<bool>("chord");
        // The two rows lie on either side of the 50 ms bound; the bound itself is not pinned down
        // here.
        QTest::newRow("within 50 ms") << 10 << true;
        QTest::newRow("after 50 ms") << 60 << false;
    }

    // Alt is never pressed, yet the expected chord carries Ctrl, Alt and Shift: the listener
    // reports the full chord for this shortened sequence. All events before the last share one
    // clock value, so letterUpAfter is the time since the press of V and also since the release of
    // the modifiers.
    void fastChord()
    {
        QFETCH(int, letterUpAfter);
        QFETCH(bool, chord);
        Rig rig;
        Keyboard keys;
        keys.down(VkLControl);
        keys.down(VkLShift);
        keys.down('V');
        keys.up(VkLShift);
        keys.up(VkLControl);
        keys.up('V', letterUpAfter);
        const QList<Call> expected{{"resolveChordKey", 'V', 1, 0, 0, kCtrlAltShift}};
        QCOMPARE(rig.logic->calls, chord ? expected : QList<Call>());
    }

    // B is accepted with no modifier at all and still goes through the chord step, unlike the Q of
    // letterWithoutChord.
    void plainB()
    {
        Rig rig;
        Keyboard keys;
        keys.tap('B');
        QCOMPARE(rig.logic->calls, (QList<Call>{{"resolveChordKey", 'B', 1, 0, 0, 0}}));
    }

    // Neither a bare letter nor a letter with Ctrl alone is a key of the receiver, so ordinary
    // typing and shortcuts such as Ctrl+Z leave the logic untouched.
    void letterWithoutChord()
    {
        Rig rig;
        Keyboard keys;
        keys.tap('Q');
        keys.down(VkLControl);
        keys.tap('Z');
        keys.up(VkLControl);
        QVERIFY(rig.logic->calls.isEmpty());
    }

    void ctrlDigit_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("step");
        QTest::newRow("other models") << 7 << "resolveKey";
        QTest::newRow("model 502") << 502 << "handleCombineKey";
    }

    // The model decides which step gets the digit: handleCombineKey for 502, resolveKey for 7. The
    // exact list also proves that the other step is not asked as well.
    void ctrlDigit()
    {
        QFETCH(int, model);
        QFETCH(QString, step);
        Rig rig(model);
        Keyboard keys;
        keys.down(VkLControl);
        keys.tap('1');
        keys.up(VkLControl);
        keys.tap('2'); // without Ctrl: no key of the receiver
        QCOMPARE(rig.logic->calls, (QList<Call>{{step, '1', 1, 0, 0, int(Qt::ControlModifier)}}));
    }

    // These ids make the listener ask resolveFunctionKey too. The repeat at 500 ms goes to that
    // step alone, with status 1. The release goes to resolveKey and then to resolveFunctionKey,
    // both with status 2. The later tap reaches resolveKey as a tap, status 0, but
    // resolveFunctionKey as a release, status 2.
    void serialOnlyReceiver()
    {
        Rig rig(7, 0x1EA7, 0x0066);
        Keyboard keys;
        keys.down(kVkF7);
        keys.down(kVkF7, 500);
        keys.up(kVkF7, 30);
        keys.tap(kVkF7, 100);
        QCOMPARE(rig.logic->calls, (QList<Call>{{"resolveFunctionKey", kVkF7, 1, 0, 1, 0},
                                                {"resolveKey", kVkF7, 1, 0, 2, 0},
                                                {"resolveFunctionKey", kVkF7, 1, 0, 2, 0},
                                                {"resolveKey", kVkF7, 1, 0, 0, 0},
                                                {"resolveFunctionKey", kVkF7, 1, 0, 2, 0}}));
    }

    // The handler lives from startListening to stopListening or the end of the listener.
    void handlerLifetime()
    {
        Rig rig;
        Keyboard keys;
        rig.context.systemListener->stopListening();
        keys.tap(kVkF7);
        QVERIFY(rig.logic->calls.isEmpty());
        // The same listener object can be started again after a stop, and it takes up keys as
        // before.
        rig.context.systemListener->startListening();
        keys.tap(kVkF7, 100);
        QCOMPARE(rig.logic->calls.size(), 1);
        // The pointer is cleared before the delete, so the context no longer refers to the
        // listener when it is destroyed at the end of the test.
        delete std::exchange(rig.context.systemListener, nullptr);
        keys.tap(kVkF7, 100);
        QCOMPARE(rig.logic->calls.size(), 1);
    }

    // The context releases its listener with deleteLater: the listener goes
    // after the context, and the device, come back meanwhile under the same
    // key, keeps its handler.
    void listenerOutlivesItsContext()
    {
        auto gone = std::make_unique<Rig>();
        // Destroys the context at once, while the listener's deferred delete stays queued.
        gone.reset();
        // Uses the same default ids and so the same key. It must start before the queued delete
        // runs, because that overlap is what the test is about.
        Rig back;
        // Runs the queued delete now. If the old listener removed the handler by key alone, it
        // would take the new one with it and the tap below would record nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Keyboard keys;
        keys.tap(kVkF7, 100);
        QCOMPARE(back.logic->calls.size(), 1);
    }

    // Identification starts the system-key listener for "is_usbhelper"
    // products, and the mouse logic gets the receiver's keys; other products
    // get none.
    void identificationStartsTheListener_data()
    {
        QTest::addColumn<int>("productId");
        QTest::addColumn<bool>("systemListener");
        QTest::newRow("A mouse: is_usbhelper") << 0x5678 << true;
        QTest::newRow("b mouse") << 0x9999 << false;
    }

    void identificationStartsTheListener()
    {
        QFETCH(int, productId);
        QFETCH(bool, systemListener);
        TestSupport::AppDirScope appDir;
        DeviceTest::copyFixtures(appDir);
        appDir.makeDir(QStringLiteral("/config/setting"));
        // The settings store is a singleton, so it has to forget what it read for an earlier row
        // before it works in the new folder.
        DeviceConfigHelper::instance()->resetForTesting();
        registerDeviceFactories();
        initAllFactories();

        HidDeviceEntry entry;
        entry.vendorId = 0x1234;
        entry.productId = static_cast<unsigned short>(productId);
        entry.usagePage = 0xFF00;
        entry.manufacturer = QStringLiteral("Pravik");
        entry.product = QStringLiteral("Voice Mouse");
        auto context = std::make_unique<DeviceContext>();
        context->device = new DeviceHardwareInfo(entry);
        auto* listener = new DeviceTest::TestListener(context.get());
        context->listener = listener;
        QByteArray reply(32, '\0');
        reply[0] = 0x0A;
        reply[1] = 0x02;
        reply[7] = 0x70; // model 7
        reply[10] = 0x01;
        // Neither a logic nor a system listener was set on the context by hand, so whatever is
        // found there below was made by this call.
        QVERIFY(listener->identify(bytes(reply), 32));
        auto* mouse = qobject_cast<MouseDevice*>(context->logic);
        QVERIFY(mouse);
        QCOMPARE(qobject_cast<SystemMsgListener*>(context->systemListener) != nullptr, systemListener);

        if (systemListener) {
            // Binds F7 to voice typing in the settings that belong to the identified device; the
            // keys below act through this binding.
            context->settings->setValue(QStringLiteral("shortcut_typing"), QVariant(QStringLiteral("F7")));
            RequestLog log(mouse);
            Keyboard keys;
            keys.down(kVkF7);
            // The repeat after 500 ms, not the first press, is what counts as a hold and turns
            // typing on. The release turns it off again.
            keys.down(kVkF7, 500);
            QVERIFY(mouse->isTypingOn());
            keys.up(kVkF7, 30);
            QVERIFY(!mouse->isTypingOn());
            // The product leaves the stop of voice typing to the audio source.
            QCOMPARE(log.take(), (QList<Request>{{7, 1, "Start Typing"}}));
        }

        // The key is read from the device, so this has to come before the context is reset. The
        // factories outlive the test, so their product lists are emptied before the next row
        // initialises them again.
        removeDeviceKey(context->device->key);
        context.reset();
        for (IDeviceFactory* factory : IDeviceFactory::factories())
            factory->products.clear();
        DeviceConfigHelper::instance()->resetForTesting();
    }
};

CORVANE_TEST_MAIN(TestSystemMsgListener)
#include "tst_systemmsglistener.moc"
