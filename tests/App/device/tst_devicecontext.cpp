// The device context, its registries and context binding.
#include "DeviceFixture.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/setting/BaseSetting.h"
#include "device/ContextContainer.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace DeviceTest;
using TestSupport::countLines;

namespace {

// Checks how a device context answers questions about its own state, what it releases when
// destroyed, and how the global registries behave alone and across threads. Tests that need a
// listed context create it with registered and give it back through forget, while the others use
// contexts that no registry knows. ThrowingListener fails in stopListening, to show that the rest
// of the destruction still takes place. RecordingBinder writes its name to a shared log, from
// which the order and reach of a context change can be read.
class ThrowingListener : public TestListener
{
public:
    using TestListener::TestListener;
    void stopListening() override { throw std::runtime_error("stuck"); }
};

// Records the order in which binders were refreshed.
class RecordingBinder : public IContextBinder
{
public:
    // The log is borrowed and shared between binders, so it has to outlive them.
    RecordingBinder(QStringList* log, const QString& name) : m_log(log), m_name(name) {}
    // The name is logged before the hook runs, so the log keeps the order of the calls even when
    // the hook changes the tree of binders.
    void refresh() override
    {
        *m_log << m_name;
        // The hook is optional, and calling an empty std::function would throw.
        if (onRefresh)
            onRefresh();
    }
    std::function<void()> onRefresh;

private:
    QStringList* m_log;
    QString m_name;
};

class PlainContainer : public ContextContainer
{};

// Builds a context with its own device info and lists it under the key. The caller hands it to
// forget when done; type and flags feed the voice function checks.
DeviceContext* registered(const QString& key, int type = 0, int flags = 0)
{
    auto* context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    context->actionType = type;
    context->actionFlags = flags;
    deviceContexts.insert(key, context);
    return context;
}

void forget(DeviceContext* context)
{
    // The key is read through the context, so the entry must go before the delete. The other order
    // would read freed memory and leave a dangling pointer in the registry.
    removeDeviceKey(context->device->key);
    delete context;
}

} // namespace

class TestDeviceContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    // Qt Test runs this after each test function and data row, also when a failed check returned
    // before the calls to forget, so stale entries do not reach the next one.
    void cleanup()
    {
        deviceContexts.clear();
        deviceCheckLists.clear();
        listenerRegistry.clear();
    }

    void construction()
    {
        DeviceContext c;
        QCOMPARE(c.deviceType(), int(DeviceContext::Unknown));
        QVERIFY(!c.factory && !c.device && !c.product && !c.productInfo && !c.identification &&
                !c.selectedAction);
        QVERIFY(!c.settings && !c.logic && !c.listener && !c.systemListener && !c.audioDevice &&
                !c.functionImpl);
        QVERIFY(!c.searchAsTyping && !c.translationLimited);
        QCOMPARE(c.actionType, 0);
        QCOMPARE(c.actionFlags, 0);
        QVERIFY(c.loginToken.isEmpty() && c.actionMsg.isEmpty());
    }

    // Type and flags decide together: type 16 counts with flag 0x1 but not with 0x2 alone, while
    // types 9, 17, 22 and -1 do not count even with 0x1.
    void isVoiceFunctionOn_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("on");
        QTest::newRow("voice search on") << 16 << 0x1 << true;
        QTest::newRow("voice search off") << 16 << 0x2 << false;
        QTest::newRow("screenshot translation") << 9 << 0x1 << false;
        QTest::newRow("air mouse") << -1 << 0x1 << false;
        QTest::newRow("recording with recognition bit") << 0 << 0x11 << true;
        QTest::newRow("recording through recognition") << 1 << 0x1 << true;
        QTest::newRow("voice typing") << 7 << 0x1 << true;
        // 0x3 holds both 0x1 and 0x2, so the row shows that 0x2 does not cancel 0x1.
        QTest::newRow("translation typing") << 8 << 0x3 << true;
        QTest::newRow("web search") << 17 << 0x1 << false;
        QTest::newRow("chat") << 22 << 0x1 << false;
    }
    void isVoiceFunctionOn()
    {
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(bool, on);
        DeviceContext c;
        c.actionType = type;
        c.actionFlags = flags;
        QCOMPARE(c.isVoiceFunctionOn(), on);
    }

    // The rows fix the precedence: a hit in the enable list gives true, otherwise a hit in the
    // disable list gives false, otherwise the default is returned. Case is ignored in both lists.
    void isFunctionEnabled_data()
    {
        QTest::addColumn<bool>("hasProduct");
        QTest::addColumn<QString>("enable");
        QTest::addColumn<QString>("disable");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("listed among others, in other case") << true << "ledControl,is_usbhelper,x"
                                                            << "" << false << "IS_USBHELPER" << true;
        QTest::newRow("listed in both: enable wins") << true << "speaker"
                                                     << "speaker" << false << "speaker" << true;
        QTest::newRow("disabled, default on") << true << ""
                                              << "Speaker" << true << "speaker" << false;
        QTest::newRow("disable cannot switch on") << true << ""
                                                  << "speaker" << false << "speaker" << false;
        QTest::newRow("not listed") << true << "a"
                                    << "b" << true << "speaker" << true;
        // The name is searched as plain text and not as a whole list entry: "emptydata" is found
        // inside "closeflow_by_emptydata". A new function name that is part of a longer one is
        // therefore switched on along with it.
        QTest::newRow("substring") << true << "closeflow_by_emptydata"
                                   << "" << false << "emptydata" << true;
        QTest::newRow("no product") << false << ""
                                    << "" << true << "speaker" << true;
    }
    void isFunctionEnabled()
    {
        QFETCH(bool, hasProduct);
        QFETCH(QString, enable);
        QFETCH(QString, disable);
        QFETCH(bool, defaultValue);
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        ProductInfo info;
        info.enableFunctions = enable;
        info.disableFunctions = disable;
        DeviceContext c;
        // Without product info there are no lists to search, and the default comes back unchanged.
        c.productInfo = hasProduct ? &info : nullptr;
        QCOMPARE(c.isFunctionEnabled(defaultValue, name), enabled);
    }

    void actionWindows()
    {
        ProductInfo info;
        // These addresses belong to no real window. They serve only to be compared and must not be
        // dereferenced.
        auto* w1 = reinterpret_cast<WebWindow*>(0x1000);
        auto* w2 = reinterpret_cast<WebWindow*>(0x2000);
        // The entry in the middle has no window and is left out of the result, which keeps the
        // order of the other two.
        info.keyActions = {KeyAction{"a", "", "", "", "", w1}, KeyAction{"b", "", "", "", "", nullptr},
                           KeyAction{"c", "", "", "", "", w2}};
        DeviceContext c;
        QVERIFY(c.actionWindows().isEmpty());
        c.productInfo = &info;
        QCOMPARE(c.actionWindows(), (QList<WebWindow*>{w1, w2}));
    }

    void findDeviceContext()
    {
        // The test function has the same name and hides the global one, hence the leading colons.
        QVERIFY(!::findDeviceContext(QString()));
        // The later key is registered first. An empty key then returning "a-key" shows that the
        // choice follows key order and not the order of insertion.
        DeviceContext* b = registered("b-key");
        DeviceContext* a = registered("a-key");
        QCOMPARE(::findDeviceContext(QString()), a);
        QCOMPARE(::findDeviceContext("b-key"), b);
        QVERIFY(!::findDeviceContext("c-key"));
        // A failed look-up must not add an entry, as the subscript operator of a QMap would.
        QCOMPARE(deviceContexts.size(), 2);
        QVERIFY(!deviceContexts.contains("c-key"));
        forget(a);
        forget(b);
    }

    void checkItems()
    {
        DeviceContext c;
        c.device = new DeviceHardwareInfo;
        c.device->key = "k";
        // No list exists for the key yet, so the item is dropped and no list is created. Somebody
        // has to insert the list before steps can be recorded.
        appendDeviceCheckItem(&c, "dropped", 1);
        QVERIFY(!deviceCheckLists.contains("k"));

        deviceCheckLists.insert("k", {DeviceCheckItem{"first", 1}});
        appendDeviceCheckItem(&c, "second", 1);
        // A null context is ignored, which the count of 2 below confirms.
        appendDeviceCheckItem(nullptr, "nothing", 1);
        const QList<DeviceCheckItem> items = deviceCheckLists.value("k");
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1].text, QStringLiteral("second"));
        QCOMPARE(items[1].state, 1);
        // Removing a key also drops its check list, even though no context was registered under it
        // here.
        removeDeviceKey("k");
        QVERIFY(!deviceCheckLists.contains("k"));
    }

    void voiceFunctionBusy_data()
    {
        QTest::addColumn<int>("mine");
        QTest::addColumn<int>("other");
        QTest::addColumn<bool>("withOther");
        QTest::addColumn<bool>("busy");
        QTest::newRow("alone") << 7 << 0 << false << false;
        QTest::newRow("both run voice") << 7 << 16 << true << true;
        QTest::newRow("other idle") << 7 << 9 << true << false;
        QTest::newRow("mine idle") << 9 << 7 << true << false;
    }
    void voiceFunctionBusy()
    {
        QFETCH(int, mine);
        QFETCH(int, other);
        QFETCH(bool, withOther);
        QFETCH(bool, busy);
        // Both contexts get flag 0x1, so the type alone decides: 7 and 16 count as voice
        // functions, 9 does not. The result is true only when this context and another one both
        // run voice; a context does not count itself.
        DeviceContext* me = registered("me", mine, 0x1);
        DeviceContext* them = withOther ? registered("them", other, 0x1) : nullptr;
        QCOMPARE(isVoiceFunctionBusy(me), busy);
        forget(me);
        if (them)
            forget(them);
    }

    // The context releases its listeners (stopped, then deleted later) and
    // deletes its logic; settings and everything the product owns stay.
    void destruction()
    {
        BaseSetting settings;
        auto* context = new DeviceContext;
        auto* listener = new TestListener(context);
        auto* system = new TestListener(context);
        // A QPointer turns null when its object is destroyed, which tells a listener that was
        // merely stopped from one that was deleted.
        QPointer<IDeviceListener> listenerAlive(listener);
        QPointer<IDeviceListener> systemAlive(system);
        context->listener = listener;
        context->systemListener = system;
        context->logic = new TestLogic(context);
        QPointer<IDeviceLogic> logicAlive(context->logic);
        context->device = new DeviceHardwareInfo;
        context->settings = &settings;
        currentDevice = context;

        delete context;
        QVERIFY(!currentDevice);
        QVERIFY(!logicAlive);
        // Reading the listener after the context is gone works only because its deletion is still
        // pending, so these checks must come before the deferred deletions are carried out.
        QCOMPARE(listener->stopped, 1);
        QCOMPARE(system->stopped, 1);
        QVERIFY(listenerAlive);
        // Carries out the pending deleteLater calls at once, without an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!listenerAlive);
        QVERIFY(!systemAlive);
        // Using the settings object now shows that the context left it alive; the value written by
        // name arrives in the member.
        settings.setValue("mKey_function", QVariant(3));
        QCOMPARE(settings.mKey_function, 3);
    }

    void destructionGoesOnAfterAThrow()
    {
        // Discards earlier messages, so the counts below cover this deletion alone.
        TestSupport::takeLog();
        auto* context = new DeviceContext;
        context->listener = new ThrowingListener(context);
        auto* system = new TestListener(context);
        context->systemListener = system;
        context->logic = new TestLogic(context);
        QPointer<IDeviceLogic> logicAlive(context->logic);
        delete context;
        QCOMPARE(system->stopped, 1);
        QVERIFY(!logicAlive);
        const QStringList log = TestSupport::takeLog();
        // One failed step gives one fatal message, and that message names the source file of the
        // context.
        QCOMPARE(countLines(log.filter("[FATAL"), "Exception Happen!!"), 1);
        QCOMPARE(countLines(log.filter("[FATAL"), "src/App/device/DeviceContext.cpp"), 1);
        // Carries out deletions still pending here, so that they do not run in a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Listener threads read the registries while the main thread changes
    // them: every access takes the one lock, so no reader walks a map that is
    // being rebuilt.
    void registriesAcrossThreads()
    {
        std::atomic<bool> done{false};
        std::vector<std::unique_ptr<QThread>> readers;
        std::atomic<long> lookups{0};
        for (int r = 0; r < 3; ++r) {
            // The loop variable is captured by value because it changes while the threads run; the
            // flag and the counter are atomics shared by reference.
            readers.emplace_back(QThread::create([&, r] {
                while (!done) {
                    // Each reader stays with one registry: thread 0 looks up contexts, thread 1
                    // reads check lists and thread 2 lists the listener keys.
                    if (r == 0)
                        ::findDeviceContext(QString());
                    else if (r == 1)
                        deviceCheckLists.value(QStringLiteral("key-%1").arg(lookups % 64));
                    else
                        listenerRegistry.keys();
                    ++lookups;
                }
            }));
        }
        for (auto& t : readers)
            t->start();
        // The contexts are made once and reused. Rounds only add and drop map entries, so a
        // pointer read by another thread stays valid throughout the loop.
        std::vector<std::unique_ptr<DeviceContext>> contexts;
        for (int i = 0; i < 64; ++i)
            contexts.push_back(std::make_unique<DeviceContext>());
        for (int round = 0; round < 20000; ++round) {
            const QString key = QStringLiteral("key-%1").arg(round % 64);
            deviceContexts.insert(key, contexts[size_t(round % 64)].get());
            deviceCheckLists.insert(key,
                                    {DeviceCheckItem{QStringLiteral("first contact of %1").arg(round), 1}});
            listenerRegistry.insert(key, nullptr);
            // Every third round removes a key other than in sequence: rounds 0, 3 and 6 remove
            // keys 0, 21 and 42. Since 21 and 64 share no factor, the removals get round to all 64
            // keys.
            if (round % 3 == 0)
                removeDeviceKey(QStringLiteral("key-%1").arg((round * 7) % 64));
        }
        // The readers loop until this is set, so it has to precede the waits.
        done = true;
        for (auto& t : readers)
            QVERIFY(t->wait(10000));
        // Without a single look-up the run would have shown nothing about concurrent access.
        QVERIFY(lookups > 0);
    }

    void settingValue()
    {
        PlainContainer container;
        // A missing context, a context without settings and an unknown name all give an invalid
        // variant, so callers can test isValid() instead of checking each link first.
        QVERIFY(!container.settingValue("mKey_function").isValid());
        DeviceContext c;
        container.setContext(&c);
        QCOMPARE(container.context(), &c);
        QVERIFY(!container.settingValue("mKey_function").isValid());
        BaseSetting settings;
        settings.mKey_function = 8;
        c.settings = &settings;
        QCOMPARE(container.settingValue("mKey_function"), QVariant(8));
        // The setting's name is matched without regard to case.
        QCOMPARE(container.settingValue("MKEY_FUNCTION"), QVariant(8));
        QVERIFY(!container.settingValue("no_such_field").isValid());
    }

    void binderPassesItsContextOn()
    {
        QStringList log;
        RecordingBinder parent(&log, "parent");
        RecordingBinder first(&log, "first");
        RecordingBinder second(&log, "second");
        RecordingBinder late(&log, "late");
        // The list of children does not exist until the first child is added, so callers have to
        // expect null.
        QVERIFY(!parent.childBinders());
        parent.addChildBinder(&first);
        parent.addChildBinder(&second);
        // A child that changes the list during its refresh.
        first.onRefresh = [&] { parent.addChildBinder(&late); };

        DeviceContext c;
        parent.setContext(&c);
        // Setting the context refreshes the children in the order they were added; the parent's
        // own refresh is not called, hence no "parent" in the log.
        QCOMPARE(log, QStringList({"first", "second"}));
        QCOMPARE(first.context(), &c);
        QCOMPARE(second.context(), &c);
        // The binder added during the pass is in the list but got neither context nor refresh. The
        // pass covers the children present when it began.
        QVERIFY(!late.context());
        QCOMPARE(parent.childBinders()->size(), 3);
    }
};

CORVANE_TEST_MAIN(TestDeviceContext)
#include "tst_devicecontext.moc"
