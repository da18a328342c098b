// Device factories: product matching, HID support, BLE look-ups, reloads.
#include "DeviceFixture.h"
#include "TestMain.h"
#include "WinRtBleDevice.h"
#include "device/DeviceRegistry.h"
#include "device/hid/IHidBackend.h"

#include <QThread>

#include <atomic>
#include <memory>

using namespace DeviceTest;

namespace {

// Checks which catalogue entry a factory assigns to a device, and that the answer holds while
// catalogues are reloaded. The matching, support and BLE look-up tests build their products in
// memory with the helpers here and push them into factory.products, so they read no files; the
// reload tests load a copied fixture folder instead. A match stores its result in the context as
// three pointers into the catalogue and may also change the device's model. Factories enter a
// global list when constructed, and that list is how initAllFactories and reloadAllFactories reach
// them.
Identification hidEntry(int vid, int pid, int usagePage, int model, const QString& name = QString(),
                        bool ignore = false)
{
    Identification id;
    id.vid = vid;
    id.pid = pid;
    id.usagePage = usagePage;
    id.model = model;
    id.name = name;
    id.ignore = ignore;
    id.rawdata = false;
    return id;
}

// Only uuid, model and name are set; the uuid is what the BLE look-ups go by.
Identification bleEntry(const QString& uuid, int model, const QString& name = QString())
{
    Identification id;
    id.uuid = uuid;
    id.model = model;
    id.name = name;
    return id;
}

// The order of the entries is kept and matters, since the first one that fits wins. Create mode 1
// lets a device with an unknown model match.
Product product(const QString& device, QVector<Identification> ids, int createMode = 0)
{
    Product p;
    p.info.device = device;
    p.info.deviceCreateMode = createMode;
    p.identifications = ids;
    return p;
}

// Kept in lower case, so that the row using toUpper() really compares two different spellings.
const QString kUuid = QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}");

} // namespace

// Qt Test stores each data column in a QVariant, which needs these types, and vectors of them,
// known to the meta-type system.
Q_DECLARE_METATYPE(Product)
Q_DECLARE_METATYPE(Identification)

class TestDeviceFactory : public QObject
{
    Q_OBJECT

private slots:
    // Each row: a catalogue, one device, and which product and entry win
    // ("-" for none), the device's model afterwards and its check steps.
    void match_data()
    {
        QTest::addColumn<QVector<Product>>("catalogue");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("usagePage");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("serviceUuid");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<int>("modelAfter");
        QTest::addColumn<QStringList>("steps");

        // Shared by the rows that vary only the device: a single entry with usage page 0 and model
        // 7.
        const QVector<Product> ids7{product("P7", {hidEntry(0x1234, 0x5678, 0, 7)})};
        QTest::newRow("HID ids, usage page 0 takes any")
            << ids7 << 0x1234 << 0x5678 << 0xFF00 << 7 << "Mouse"
            << ""
            << "0.0" << 7 << QStringList{"设备匹配上产品 : P7, model : 7"};
        QTest::newRow("other model") << ids7 << 0x1234 << 0x5678 << 0xFF00 << 8 << "Mouse"
                                     << ""
                                     << "-" << 8 << QStringList{};
        QTest::newRow("unknown model") << ids7 << 0x1234 << 0x5678 << 0xFF00 << 99999 << "Mouse"
                                       << ""
                                       << "-" << 99999 << QStringList{};
        // Create mode 1 accepts the unknown model and leaves it in place: the device keeps 99999
        // and does not take the entry's 7.
        QTest::newRow("unknown model, create mode 1")
            << QVector<Product>{product("P7", {hidEntry(0x1234, 0x5678, 0, 7)}, 1)} << 0x1234 << 0x5678
            << 0xFF00 << 99999 << "Mouse"
            << ""
            << "0.0" << 99999 << QStringList{"设备匹配上产品 : P7, model : 99999"};
        // Here the entry's model is written to the device, 99999 becoming 7, and no check step is
        // recorded.
        QTest::newRow("unknown model, ignore entry")
            << QVector<Product>{product("P7", {hidEntry(0x1234, 0x5678, 0, 7, QString(), true)})} << 0x1234
            << 0x5678 << 0xFF00 << 99999 << "Mouse"
            << ""
            << "0.0" << 7 << QStringList{};
        // An ignore entry is not compared with the device at all: ids 0x0001 and 0x0002 fit an
        // entry of -1, and model 3 is replaced by 55.
        QTest::newRow("ignore takes other ids")
            << QVector<Product>{product("Any", {hidEntry(-1, -1, -1, 55, QString(), true)})} << 0x0001
            << 0x0002 << 0 << 3 << "Mouse"
            << ""
            << "0.0" << 55 << QStringList{};
        // Model -1 in an entry is a wildcard and is not copied, so the device keeps 31. The step
        // text differs from that of an exact match.
        QTest::newRow("model -1 takes any known model")
            << QVector<Product>{product("Generic", {hidEntry(0x1234, 0x5678, -1, -1)})} << 0x1234 << 0x5678
            << 1 << 31 << "Mouse"
            << ""
            << "0.0" << 31 << QStringList{"model没有匹配，最终使用通用产品"};
        QTest::newRow("usage page differs")
            << QVector<Product>{product("P", {hidEntry(0x1234, 0x5678, 0xFF01, 7)})} << 0x1234 << 0x5678
            << 0xFF00 << 7 << "Mouse"
            << ""
            << "-" << 7 << QStringList{};
        QTest::newRow("usage page equal")
            << QVector<Product>{product("P", {hidEntry(0x1234, 0x5678, 0xFF00, 7)})} << 0x1234 << 0x5678
            << 0xFF00 << 7 << "Mouse"
            << ""
            << "0.0" << 7 << QStringList{"设备匹配上产品 : P, model : 7"};
        QTest::newRow("other product id") << ids7 << 0x1234 << 0x5679 << 0 << 7 << "Mouse"
                                          << ""
                                          << "-" << 7 << QStringList{};
        // The entry's name has to contain the device's product text, ignoring case: "Pravik Voice
        // Mouse" contains "voice mouse" but not "Keyboard".
        const QVector<Product> named{product("N", {hidEntry(0x1234, 0x5678, 0, 7, "Pravik Voice Mouse")})};
        QTest::newRow("name holds the product text")
            << named << 0x1234 << 0x5678 << 0 << 7 << "voice mouse"
            << ""
            << "0.0" << 7 << QStringList{"设备匹配上产品 : N, model : 7"};
        QTest::newRow("name without the product text") << named << 0x1234 << 0x5678 << 0 << 7 << "Keyboard"
                                                       << ""
                                                       << "-" << 7 << QStringList{};
        // The winner is written as product index and entry index, so "0.1" is the second entry of
        // the first product.
        QTest::newRow("later entry of the same product")
            << QVector<Product>{product("P",
                                        {hidEntry(0x1111, 0x2222, 0, 7), hidEntry(0x1234, 0x5678, 0, 7)})}
            << 0x1234 << 0x5678 << 0 << 7 << "Mouse"
            << ""
            << "0.1" << 7 << QStringList{"设备匹配上产品 : P, model : 7"};
        // The catalogue is searched in order without looking for the best fit. The ignore entry
        // comes first, so it takes the device and sets model 40, although the second product names
        // its exact ids.
        QTest::newRow("first success wins: an ignore entry before a specific one")
            << QVector<Product>{product("Catch-all", {hidEntry(-1, -1, -1, 40, QString(), true)}),
                                product("Specific", {hidEntry(0x1234, 0x5678, 0, 7)})}
            << 0x1234 << 0x5678 << 0 << 7 << "Mouse"
            << ""
            << "0.0" << 40 << QStringList{};
        QTest::newRow("specific product before the generic one")
            << QVector<Product>{product("Specific", {hidEntry(0x1234, 0x5678, 0, 7)}),
                                product("Generic", {hidEntry(0x1234, 0x5678, 0, -1)})}
            << 0x1234 << 0x5678 << 0 << 7 << "Mouse"
            << ""
            << "0.0" << 7 << QStringList{"设备匹配上产品 : Specific, model : 7"};

        // The BLE rows give the device vendor and product id 0 and a service uuid. A match on such
        // an entry records no check step.
        const QVector<Product> ble{product("B", {bleEntry(kUuid, 8, "VM")})};
        QTest::newRow("BLE uuid, any case")
            << ble << 0 << 0 << 0 << 8 << "VM" << kUuid.toUpper() << "0.0" << 8 << QStringList{};
        QTest::newRow("BLE other uuid") << ble << 0 << 0 << 0 << 8 << "VM"
                                        << "{0000abcd-0000}"
                                        << "-" << 8 << QStringList{};
        QTest::newRow("BLE other name")
            << ble << 0 << 0 << 0 << 8 << "Pen" << kUuid << "-" << 8 << QStringList{};
        // A BLE entry for model 8 refuses the unknown model, just as an ordinary HID entry does.
        QTest::newRow("BLE unknown model")
            << ble << 0 << 0 << 0 << 99999 << "VM" << kUuid << "-" << 99999 << QStringList{};
        // Name and model would fit, but the device has HID ids and no service uuid.
        QTest::newRow("BLE entry never takes a HID device") << ble << 0x1234 << 0x5678 << 0 << 8 << "VM"
                                                            << ""
                                                            << "-" << 8 << QStringList{};
    }
    void match()
    {
        QFETCH(QVector<Product>, catalogue);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(int, usagePage);
        QFETCH(int, model);
        QFETCH(QString, productName);
        QFETCH(QString, serviceUuid);
        QFETCH(QString, winner);
        QFETCH(int, modelAfter);
        QFETCH(QStringList, steps);

        TestFactory factory;
        for (const Product& p : catalogue)
            factory.products.push_back(p);
        // Declared after the factory, so it is destroyed before the products it points into. The
        // catalogue is also filled before match runs, because adding products later could move
        // them.
        DeviceContext context;
        context.device = new DeviceHardwareInfo;
        context.device->key = QStringLiteral("match-row");
        context.device->vendorId = vid;
        context.device->productId = pid;
        context.device->usagePage = usagePage;
        context.device->product = productName;
        context.device->serviceUuid = serviceUuid;
        context.device->setModel(model);
        // The list must exist beforehand: steps for a key without a list are dropped, and the
        // comparison at the end would find none.
        deviceCheckLists.insert(context.device->key, {});

        const bool matched = factory.match(&context);
        QCOMPARE(matched, winner != "-");
        if (matched) {
            const int p = winner.section('.', 0, 0).toInt();
            const int e = winner.section('.', 1, 1).toInt();
            // Addresses are compared, not contents: the context must refer to the factory's own
            // product and entry, not to a copy.
            QCOMPARE(context.product, &factory.products[size_t(p)]);
            QCOMPARE(context.productInfo, &factory.products[size_t(p)].info);
            QCOMPARE(context.identification, &factory.products[size_t(p)].identifications[e]);
        } else {
            // A failed match leaves no partial result behind.
            QVERIFY(!context.product && !context.productInfo && !context.identification);
        }
        // Checked after a failed match too, where the device has to keep the model it came with.
        QCOMPARE(context.device->model(), modelAfter);
        QStringList recorded;
        for (const DeviceCheckItem& item : deviceCheckLists.value(context.device->key)) {
            recorded << item.text;
            QCOMPARE(item.state, 1);
        }
        QCOMPARE(recorded, steps);
        removeDeviceKey(context.device->key);
    }

    void matchWithoutDevice()
    {
        TestFactory factory;
        // This entry takes any device, so the refusals below can only come from the missing
        // context or device.
        factory.products.push_back(product("Any", {hidEntry(-1, -1, -1, 1, QString(), true)}));
        QVERIFY(!factory.match(nullptr));
        DeviceContext context;
        QVERIFY(!factory.match(&context));
    }

    void supportsHid_data()
    {
        QTest::addColumn<QVector<Identification>>("ids");
        QTest::addColumn<int>("usagePage");
        QTest::addColumn<bool>("supported");
        // The same entry would pass match, where usage page 0 takes any page. Here 0 is compared
        // literally with 0xFF00, and only a negative page is a wildcard.
        QTest::newRow("usage page 0 is no wildcard here")
            << QVector<Identification>{hidEntry(0x1234, 0x5678, 0, 7)} << 0xFF00 << false;
        QTest::newRow("negative usage page")
            << QVector<Identification>{hidEntry(0x1234, 0x5678, -1, 7)} << 0xFF00 << true;
        QTest::newRow("equal usage page")
            << QVector<Identification>{hidEntry(0x1234, 0x5678, 0xFF00, 7)} << 0xFF00 << true;
        QTest::newRow("other ids") << QVector<Identification>{hidEntry(0x1234, 0x9999, -1, 7)} << 0xFF00
                                   << false;
        QTest::newRow("ignore") << QVector<Identification>{hidEntry(1, 2, 3, 7, QString(), true)} << 0xFF00
                                << true;
        QTest::newRow("BLE entries skipped")
            << QVector<Identification>{bleEntry(kUuid, 8)} << 0xFF00 << false;
    }
    void supportsHid()
    {
        QFETCH(QVector<Identification>, ids);
        QFETCH(int, usagePage);
        QFETCH(bool, supported);
        // No model is set on the entry, so support is judged from the ids and the usage page.
        TestFactory factory;
        factory.products.push_back(product("P", ids));
        HidDeviceEntry entry;
        entry.vendorId = 0x1234;
        entry.productId = 0x5678;
        entry.usagePage = static_cast<unsigned short>(usagePage);
        QCOMPARE(factory.supportsHid(&entry), supported);
        // A null entry is refused in each row, even in the one whose ignore entry takes any
        // device.
        QVERIFY(!factory.supportsHid(nullptr));
    }

    void bleLookups()
    {
        TestFactory factory;
        factory.products.push_back(product("HID", {hidEntry(0x1234, 0x5678, 0, 7)}));
        factory.products.push_back(product("Pen", {bleEntry("{pen-uuid}", 8, "PEN")}));
        // This entry has no name and so takes any device name. It stands after the pen, because
        // placed before it, it would answer for pens as well.
        factory.products.push_back(product("Any", {bleEntry("{any-uuid}", 9)}));

        // The device's name has to contain the entry's, ignoring case: "my pen 2" contains "PEN".
        // The mouse below fails that test and falls through to the nameless entry.
        WinRtBleDevice pen{QStringLiteral("BluetoothLE#x-aa:bb"), QStringLiteral("my pen 2"), QString()};
        QCOMPARE(factory.bleServiceUuid(pen), QStringLiteral("{pen-uuid}"));
        WinRtBleDevice mouse{QStringLiteral("id"), QStringLiteral("mouse"), QString()};
        QCOMPARE(factory.bleServiceUuid(mouse), QStringLiteral("{any-uuid}"));

        // Here the name is compared the other way round: the entry's "PEN" contains the given
        // "pe". The given identifier has to contain the entry's uuid, and both comparisons ignore
        // case.
        const Identification* hit =
            factory.products[1].getIdentify(QStringLiteral("pe"), QStringLiteral("x {PEN-UUID} y"));
        QCOMPARE(hit, &factory.products[1].identifications[0]);
        // A fitting name is not enough; the uuid has to fit as well.
        QVERIFY(!factory.products[1].getIdentify(QStringLiteral("pen"), QStringLiteral("{other}")));
        QVERIFY(!factory.products[0].getIdentify(QString(), QStringLiteral("anything")));
        // No factory is passed in; the call finds this one through the global list, because it is
        // still alive.
        QVERIFY(isKnownBleDevice(QStringLiteral("whatever"), QStringLiteral("{any-uuid}")));
        QVERIFY(!isKnownBleDevice(QStringLiteral("whatever"), QStringLiteral("{none}")));
    }

    // The listener fits the device: BLE, the gaming mouse, any other HID device.
    void createListener_data()
    {
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<bool>("gameDevice");
        QTest::addColumn<QString>("className");
        // A vendor id of 0 marks the device as BLE.
        QTest::newRow("BLE device") << 0 << false << "WinRtBleListener";
        QTest::newRow("gaming mouse") << 0x046D << true << "GameDevListener";
        QTest::newRow("HID device") << 0x1234 << false << "HidDeviceListener";
    }
    void createListener()
    {
        QFETCH(int, vendorId);
        QFETCH(bool, gameDevice);
        QFETCH(QString, className);
        TestFactory factory;
        DeviceContext context;
        // Without a device there is nothing to choose a listener by, and null is returned.
        QVERIFY(!factory.createListener(&context));
        context.device = new DeviceHardwareInfo;
        context.device->vendorId = vendorId;
        context.device->productId = vendorId ? 0x00BA : 0;
        context.device->setGameDevice(gameDevice);
        // The caller owns the listener. Declared after the context, it is destroyed first, while
        // the context it refers to still exists.
        std::unique_ptr<IDeviceListener> listener(factory.createListener(&context));
        QVERIFY(listener);
        // The name comes from Qt's meta-object, so the test can tell the three classes apart
        // without including their headers.
        QCOMPARE(listener->metaObject()->className(), className.toLatin1());
        QCOMPARE(listener->context(), &context);
        // Creating a listener does not start it; that is left to the caller.
        QVERIFY(!listener->isRunning());
    }

    // A reload empties and refills every catalogue; a context still connected
    // keeps pointing at its old entries, which stay readable.
    void reloadKeepsOldEntries()
    {
        TestSupport::AppDirScope appDir;
        copyFixtures(appDir);
        // The constructor only stores the folder name. Nothing is read until init runs, so the
        // fixtures merely have to be in place before that.
        TestFactory factory(QStringLiteral("mouse"));
        QVERIFY(IDeviceFactory::factories().contains(&factory));
        initAllFactories();
        QCOMPARE(factory.products.size(), size_t(3));

        DeviceContext context;
        context.device = new DeviceHardwareInfo;
        context.device->vendorId = 0x1234;
        context.device->productId = 0x9999;
        context.device->setModel(5);
        QVERIFY(factory.match(&context));
        QCOMPARE(context.productInfo->device, QStringLiteral("b Mouse"));

        reloadAllFactories();
        QCOMPARE(factory.products.size(), size_t(3));
        // The entry now at index 1 lies at another address, so the reload did not overwrite the
        // old one in place.
        QVERIFY(context.productInfo != &factory.products[1].info);
        // Reads through the old pointer, which would be freed memory if the reload destroyed the
        // earlier products.
        QCOMPARE(context.productInfo->device, QStringLiteral("b Mouse"));
        QCOMPARE(context.identification->pid, 0x9999);
    }

    // Listener threads match while the main thread reloads.
    void matchWhileReloading()
    {
        TestSupport::AppDirScope appDir;
        copyFixtures(appDir);
        TestFactory factory(QStringLiteral("mouse"));
        factory.init();

        std::atomic<bool> done{false};
        std::atomic<int> misses{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back(QThread::create([&] {
                // Each thread has its own context and device, so the factory and its catalogue are
                // the only things shared with the reloading thread.
                DeviceContext context;
                context.device = new DeviceHardwareInfo;
                context.device->vendorId = 0x1234;
                context.device->productId = 0x5678;
                context.device->usagePage = 0xFF00;
                context.device->setModel(7);
                while (!done) {
                    // The product is read after match has returned, when a reload may already have
                    // replaced the catalogue. Only a hit whose product reads as empty counts as a
                    // miss; a match that fails does not.
                    if (factory.match(&context) && context.productInfo->device.isEmpty())
                        ++misses;
                }
            }));
            threads.back()->start();
        }
        for (int i = 0; i < 200; ++i)
            reloadAllFactories();
        // The threads loop until this is set, so it has to come before the waits.
        done = true;
        for (auto& t : threads)
            QVERIFY(t->wait(10000));
        QCOMPARE(misses.load(), 0);
    }

    void factoryLeavesTheListWhenGone()
    {
        // Other factories may already be in the list, so the test compares against this size
        // instead of assuming an empty list.
        const int before = IDeviceFactory::factories().size();
        {
            // The inner block ends the life of both factories before the final count.
            TestFactory a, b;
            QCOMPARE(IDeviceFactory::factories().size(), before + 2);
            // New factories are appended, so the part from the old size onwards holds these two in
            // order of construction.
            QCOMPARE(IDeviceFactory::factories().mid(before), (QVector<IDeviceFactory*>{&a, &b}));
        }
        // Destruction takes a factory out of the list; otherwise a later reload of all factories
        // would call into a dead object.
        QCOMPARE(IDeviceFactory::factories().size(), before);
    }
};

CORVANE_TEST_MAIN(TestDeviceFactory)
#include "tst_devicefactory.moc"
