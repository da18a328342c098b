// The presenter pointer's key table with its flag combinations, its status
// notices, the brand edition's M-key switch, and the factories that create the
// pointer and mouse logics.
#include "AppDirScope.h"
#include "LogicFixture.h"
#include "TestMain.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceFactories.h"
#include "device/IDeviceFactory.h"
#include "device/mouse/MouseDevice.h"
#include "device/pointer/PointerDevice.h"
#include "logic/businessLogic/record/HidAudioDevice.h"
#include "orm/data/AudioRecordVO.h"

#include <QSignalSpy>

using namespace LogicTest;

namespace {

// Drives the pointer and mouse logics with hand-built input and checks what comes out: logged
// requests, status signals, settings and the device context. PointerRig ties a logic, its settings
// and a request log to one context. A test changes the settings, sends input and drains the log
// with take(), so a comparison covers just the input since the last drain. Raw 32-byte reports
// enter through handleData, while the brand edition's key tests call resolveKey with their own
// click count and interval. The factory tests work on shared factories and settings records, which
// they reset around their checks.
struct PointerRig : HidRig
{
    explicit PointerRig(bool halvet = false)
    {
        logic = halvet ? new HalvetPointerDevice(&context) : new PointerDevice(&context);
        // The context must hold the logic and the settings before input is sent. It stores the
        // address of this rig's own settings member, so a rig must not be copied or moved while
        // its context is in use.
        context.logic = logic;
        context.settings = &settings;
        // Built last because the log is handed the finished logic; requests made before this point
        // would not be recorded.
        log = std::make_unique<RequestLog>(logic);
    }

    void press(int key) { logic->handleData(bytes(keyReport(key)), 32); }

    PointerSetting settings;
    PointerDevice* logic;
    std::unique_ptr<RequestLog> log;
};

// Builds a 32-byte status report with the battery level in byte 3 and zeros in the bytes not set
// here. A level above 127 does not fit a signed char: 200 is stored as 0xC8, so the reader has to
// take the byte as unsigned to get 200 back.
QByteArray statusReport(int battery)
{
    QByteArray r(32, '\0');
    r[0] = 0x0A;
    r[1] = 0x01;
    r[3] = char(battery);
    return r;
}

// Returns the first registered factory whose name matches exactly, or nullptr. The tests
// dereference the result at once, so registerDeviceFactories() has to run before this is called.
IDeviceFactory* factoryNamed(const QString& name)
{
    for (IDeviceFactory* factory : IDeviceFactory::factories()) {
        if (factory->name() == name)
            return factory;
    }
    return nullptr;
}

} // namespace

class TestPointerLogic : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests. QSignalSpy needs the custom argument types known to Qt's
    // meta-type system to record them, which batteryNotices relies on.
    void initTestCase() { registerDeviceMetaTypes(); }

    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("subtitleHidden");
        QTest::addColumn<bool>("recognisedHidden");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("message");

        QTest::newRow("0x20 stops recording") << 0x20 << false << false << 0 << 0x2 << "Stop Record";
        QTest::newRow("0x29 opens the magnifier") << 0x29 << false << false << 3 << 0x1 << "Open Magnifie";
        QTest::newRow("0x30 closes it") << 0x30 << false << false << 3 << 0x2 << "Close Magnifie";
        // The flags are built from the two settings. With both false the result is 0x71, that is
        // 0x1, 0x10, 0x20 and 0x40. The first setting swaps 0x40 for 0x80, giving 0xB1, and the
        // second drops 0x20, giving 0x51. Both together give 0x91.
        for (int key : {0x51, 0x74, 0x76}) {
            const QByteArray name = QByteArray::number(key, 16);
            QTest::newRow(name + " subtitles, translated")
                << key << false << false << 1 << 0x71 << "Start Record";
            QTest::newRow(name + " subtitles, recognised only")
                << key << false << true << 1 << 0x51 << "Start Record";
            QTest::newRow(name + " volume window, translated")
                << key << true << false << 1 << 0xB1 << "Start Record";
            QTest::newRow(name + " volume window only") << key << true << true << 1 << 0x91 << "Start Record";
        }
        // The stop keys send plain 0x2 even with a setting turned on, so the window bits belong to
        // start requests.
        for (int key : {0x52, 0x75, 0x77, 0x7D})
            QTest::newRow(QByteArray::number(key, 16) + " stops")
                << key << true << false << 1 << 0x2 << "Stop Record";
        // Both settings are true here, which gives 0x91 for key 0x51, yet this key still asks for
        // 0x71.
        QTest::newRow("0x7C ignores the settings") << 0x7C << true << true << 1 << 0x71 << "Start Record";
        // Type 3 is not tied to the key: it is the first number of the M-key list "3,2,0,1" that
        // keyTable() sets with index 0.
        QTest::newRow("0x72 starts the M key's function") << 0x72 << false << false << 3 << 0x1 << "M Start";
        QTest::newRow("0x73 stops it") << 0x73 << false << false << 3 << 0x2 << "M Stop";
        // Type -1 is this table's mark for "no request expected"; the flags and message of such a
        // row are not compared.
        QTest::newRow("unknown key") << 0x55 << false << false << -1 << 0 << "";
    }

    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(bool, subtitleHidden);
        QFETCH(bool, recognisedHidden);
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(QString, message);

        PointerRig rig;
        // The settings are filled in before the key press because the request is built from them
        // while the report is handled.
        rig.settings.subtitle_ui_disable = subtitleHidden;
        rig.settings.subtitle_ui_identify_disable = recognisedHidden;
        rig.settings.mKey_functions = QStringLiteral("3,2,0,1");
        rig.settings.mKey_functionIndex = 0;
        rig.press(key);
        const QList<Request> requests = rig.log->take();
        if (type == -1) {
            QVERIFY(requests.isEmpty());
            return;
        }
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(requests, (QList<Request>{{type, flags, message}}));
    }

    // The click count grows, the request stays the same.
    void repeatedKeysRequestTheSame()
    {
        PointerRig rig;
        // Index 0 picks 4 from this list, so both requests carry type 4.
        rig.settings.mKey_functions = QStringLiteral("4,2");
        rig.settings.mKey_functionIndex = 0;
        rig.press(0x72);
        rig.press(0x72);
        QCOMPARE(rig.log->take(), (QList<Request>{{4, 0x1, "M Start"}, {4, 0x1, "M Start"}}));
    }

    void batteryNotices()
    {
        PointerRig rig;
        QSignalSpy spy(rig.logic, &IDeviceLogic::notifyChange);
        rig.logic->handleData(bytes(statusReport(80)), 32);
        rig.logic->handleData(bytes(statusReport(80)), 32);
        // Two equal reports give one signal: the second leaves the status at 80, and an unchanged
        // status is not announced again.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].value<NotifyType>(), NotifyType_Status);
        // Argument 1 is the status before the change and argument 2 the one after it. Just the
        // battery, the first value, moves from -1 to 80; the other two keep their values.
        QCOMPARE(spy[0][1].value<DeiveStatus>(), (DeiveStatus{-1, -1, 1}));
        QCOMPARE(spy[0][2].value<DeiveStatus>(), (DeiveStatus{80, -1, 1}));

        PointerRig ble;
        ble.makeBle(QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}"));
        ble.logic->handleData(bytes(statusReport(200)), 32);
        // For a BLE device the second value is 1 and the third -1, the reverse of the HID case
        // above. The level of 200 also shows that the battery byte is read as unsigned.
        QCOMPARE(ble.context.device->status(), (DeiveStatus{200, 1, -1}));
    }

    void queryInfoAndTypeName()
    {
        PointerRig rig;
        AudioRecordVO record;
        // A null record is refused with false. With true as the first argument the call succeeds
        // but leaves the product name alone, which can be seen only while the record is still
        // empty, so that check comes before the call that fills it.
        QVERIFY(!rig.logic->queryInfo(false, nullptr));
        QVERIFY(rig.logic->queryInfo(true, &record));
        QVERIFY(record.productname.isEmpty());
        QVERIFY(rig.logic->queryInfo(false, &record));
        QCOMPARE(record.productname, QStringLiteral("翻页笔"));
        QCOMPARE(rig.logic->deviceTypeName(), QStringLiteral("翻页笔"));

        PointerRig halvet(true);
        // The record still holds the name from the first rig, so this also checks that the old
        // name is overwritten.
        QVERIFY(halvet.logic->queryInfo(false, &record));
        QCOMPARE(record.productname, QStringLiteral("Halvet 翻页笔"));
    }

    void halvetKeys()
    {
        PointerRig rig(true);
        rig.settings.subtitle_ui_disable = true;
        rig.settings.mKey_functions = QStringLiteral("2,0");
        rig.settings.mKey_functionIndex = 0;
        rig.settings.mKey_function = -1;
        // Eight keys at keyEvent's default click count give the eight requests below in the same
        // order. The extra event for key 81 with click count 0 must add nothing. Key 81 carries
        // 0xB1 because subtitle_ui_disable is set, and key 114 gets type 2 from the first entry of
        // "2,0".
        for (int key : {81, 82, 122, 123, 114, 115, 120, 121})
            rig.logic->resolveKey(keyEvent(key));
        rig.logic->resolveKey(keyEvent(81, 0));
        QCOMPARE(rig.log->take(), (QList<Request>{{0, 0xB1, "Start Record"},
                                                  {0, 0x2, "Stop Record"},
                                                  {1, 0x31, "Start Record"},
                                                  {1, 0x2, "Stop Record"},
                                                  {2, 0x1, "M Start"},
                                                  {2, 0x2, "M Stop"},
                                                  {6, 0x4, "Volume Up"},
                                                  {6, 0x8, "Volume Down"}}));
        // Volume keys act at any click count; the others on the first click only.
        rig.logic->resolveKey(keyEvent(81, 2, 100));
        rig.logic->resolveKey(keyEvent(120, 3, 100));
        QCOMPARE(rig.log->take(), (QList<Request>{{6, 0x4, "Volume Up"}}));
    }

    void halvetMKeyFunction_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("expected");
        // The brand edition translates the list numbers instead of using them as they are: 0
        // becomes 4, 1 becomes 3 and 2 stays 2. Another number, or an index past the end, gives
        // -1. An mKey_function other than -1 takes the place of the list.
        QTest::newRow("list 0: spotlight") << "0,1,2" << 0 << -1 << 4;
        QTest::newRow("list 1: magnifier") << "0,1,2" << 1 << -1 << 3;
        QTest::newRow("list 2: laser") << "0,1,2" << 2 << -1 << 2;
        QTest::newRow("index past the list") << "0,1,2" << 3 << -1 << -1;
        QTest::newRow("fixed function wins") << "0,1,2" << 0 << 2 << 2;
        QTest::newRow("other number") << "7" << 0 << -1 << -1;
    }

    void halvetMKeyFunction()
    {
        QFETCH(QString, functions);
        QFETCH(int, index);
        QFETCH(int, function);
        QFETCH(int, expected);
        PointerRig rig(true);
        rig.settings.mKey_functions = functions;
        rig.settings.mKey_functionIndex = index;
        rig.settings.mKey_function = function;
        QCOMPARE(rig.logic->currentMKeyFunction(), expected);
    }

    void halvetSwitch()
    {
        PointerRig rig(true);
        rig.settings.mKey_functions = QStringLiteral("0,1,2");
        rig.settings.mKey_functionIndex = 2;
        rig.settings.mKey_function = -1;
        // The interval limit is 500: a second click at 499 switches and one at 500 does not. The
        // index starts on the last of three entries, so the switch wraps from 2 to 0, and the
        // single logged request belongs to the first event.
        rig.logic->resolveKey(keyEvent(113, 2, 499));
        QCOMPARE(rig.settings.mKey_functionIndex, 0);
        rig.logic->resolveKey(keyEvent(113, 2, 500));
        QCOMPARE(rig.settings.mKey_functionIndex, 0);
        QCOMPARE(rig.log->take(), (QList<Request>{{5, 0x1, "M Key clicked"}}));

        // A fixed function goes back to the list.
        rig.settings.mKey_function = 1;
        rig.logic->resolveKey(keyEvent(113, 2, 100));
        // Leaving the fixed function uses up this double click: mKey_function returns to -1 and
        // the index stays at 0 instead of moving to 1.
        QCOMPARE(rig.settings.mKey_function, -1);
        QCOMPARE(rig.settings.mKey_functionIndex, 0);

        rig.settings.mKey_functions.clear();
        // Drops what the previous step logged, so that the size check below counts only the
        // request for the empty list.
        rig.log->take();
        rig.logic->resolveKey(keyEvent(113, 2, 100));
        const QList<Request> requests = rig.log->take();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].type, 5);
        // With an empty list there is nothing to switch to; the request keeps type 5 but carries
        // 0x10000 instead of 0x1, along with a text for the user.
        QCOMPARE(requests[0].flags, 0x10000);
        QCOMPARE(requests[0].message, QStringLiteral("没有设置常用功能, 无法切换，请设置后再尝试!"));
    }

    // The four factories in order, and what the first three's createDevice
    // leaves in the context.
    void factories()
    {
        TestSupport::AppDirScope appDir;
        // The settings store is a singleton, so it is emptied here and again at the end to keep
        // records from passing between tests.
        DeviceConfigHelper::instance()->resetForTesting();
        registerDeviceFactories();
        registerDeviceFactories(); // once only
        QStringList names;
        for (IDeviceFactory* factory : IDeviceFactory::factories())
            names << factory->name();
        QCOMPARE(names,
                 (QStringList{"Halvet Pointer Factory", "Pointer Factory", "Mouse Factory", "Pod Mouse Factory"}));

        HidRig pointer;
        factoryNamed(QStringLiteral("Pointer Factory"))->createDevice(&pointer.context);
        QCOMPARE(pointer.context.deviceType(), int(DeviceContext::Pointer));
        QCOMPARE(pointer.context.factory, factoryNamed(QStringLiteral("Pointer Factory")));
        QVERIFY(dynamic_cast<PointerDevice*>(pointer.context.logic));
        QVERIFY(dynamic_cast<PointerSetting*>(pointer.context.settings));
        // Compares pointers, not contents: the context must use the very object stored under the
        // device's key, so a change made through one is seen through the other.
        QCOMPARE(pointer.context.settings,
                 DeviceConfigHelper::instance()->allRecords().value(pointer.context.device->key));
        QCOMPARE(pointer.context.device->status(), (DeiveStatus{-1, -1, 1}));
        // The device's microphone, made for it and not yet opened.
        auto* microphone = qobject_cast<HidAudioDevice*>(pointer.context.audioDevice);
        QVERIFY(microphone);
        QCOMPARE(microphone->context(), &pointer.context);
        QVERIFY(!microphone->input());

        HidRig mouse(280, 0x2222, 0x3333);
        mouse.makeBle(QStringLiteral("{0783fff1-8535-b5a0-7140-a304d2495cb8}"));
        // The key is set before createDevice because settings records are filed under it, as the
        // pointer check above shows.
        mouse.context.device->key = QStringLiteral("bluetooth-mouse-001122");
        factoryNamed(QStringLiteral("Mouse Factory"))->createDevice(&mouse.context);
        QCOMPARE(mouse.context.deviceType(), int(DeviceContext::Mouse));
        QVERIFY(dynamic_cast<MouseDevice*>(mouse.context.logic));
        auto* mouseSettings = dynamic_cast<MouseSetting*>(mouse.context.settings);
        QVERIFY(mouseSettings);
        QCOMPARE(mouseSettings->mKey_functions, QStringLiteral("7,8,16;21"));
        QCOMPARE(mouse.context.device->status(), (DeiveStatus{-1, 1, -1}));

        HidRig halvet(7, 0x4444, 0x5555);
        factoryNamed(QStringLiteral("Halvet Pointer Factory"))->createDevice(&halvet.context);
        QVERIFY(dynamic_cast<HalvetPointerDevice*>(halvet.context.logic));
        // The brand factory sets the logic and the factory but leaves the device type Unknown,
        // unlike the other two.
        QCOMPARE(halvet.context.deviceType(), int(DeviceContext::Unknown));
        QCOMPARE(halvet.context.factory, factoryNamed(QStringLiteral("Halvet Pointer Factory")));
        DeviceConfigHelper::instance()->resetForTesting();
    }

    // The pointer and mouse factories load their own folders; the brand one none.
    void catalogueFolders()
    {
        TestSupport::AppDirScope appDir;
        for (const char* folder : {"pointer/P1", "mouse/M1", "podmouse/D1"}) {
            appDir.makeDir(QStringLiteral("/config/device/") + QLatin1String(folder));
            QFile file(
                appDir.filePath(QStringLiteral("/config/device/%1/device.json").arg(QLatin1String(folder))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The device name repeats the folder path, so the checks below can tell which folder a
            // product came from. The file is closed when it goes out of scope at the end of the
            // pass, before initAllFactories() reads it.
            file.write(QByteArray("{\"device\": \"") + folder + "\", \"identification\": []}");
        }
        registerDeviceFactories();
        // The factories are shared by the whole program and keep their products, so leftovers
        // would upset the counts below. They are cleared again at the end for the same reason.
        for (IDeviceFactory* factory : IDeviceFactory::factories())
            factory->products.clear();
        initAllFactories();
        QVERIFY(factoryNamed(QStringLiteral("Halvet Pointer Factory"))->products.empty());
        QCOMPARE(factoryNamed(QStringLiteral("Pointer Factory"))->products.size(), size_t(1));
        QCOMPARE(factoryNamed(QStringLiteral("Pointer Factory"))->products[0].info.device,
                 QStringLiteral("pointer/P1"));
        QCOMPARE(factoryNamed(QStringLiteral("Mouse Factory"))->products[0].info.device,
                 QStringLiteral("mouse/M1"));
        for (IDeviceFactory* factory : IDeviceFactory::factories())
            factory->products.clear();
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
CORVANE_TEST_MAIN(TestPointerLogic)
#include "tst_pointerlogic.moc"
