// The voice mouse's hardware state: DPI tables and steps, the DPI and switch
// commands in the loopback backend's log, serial numbers and switches from
// status reports, the JSON record for the web pages and the new settings
// record.
#include "LogCollector.h"
#include "LogicFixture.h"
#include "TestMain.h"
#include "config/setting/MouseSetting.h"
#include "device/mouse/DpiTable.h"
#include "device/mouse/MouseDevice.h"
#include "util/AppHelper.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace LogicTest;
using TestSupport::countLines;

namespace {

// Puts a real MouseDevice on top of the loopback HID rig, so a case feeds raw reports in and reads
// hardwareSetting() or the written commands back out. The context gets the raw logic pointer and
// deletes it at the end. The settings record is a member of the rig and is merely pointed to, so a
// case must not delete it.
struct MouseRig : HidRig
{
    explicit MouseRig(int model = 7) : HidRig(model)
    {
        logic = new MouseDevice(&context);
        context.logic = logic;
        context.settings = &settings;
    }

    // Builds one 32-byte status report from the fields that the cases vary: byte 1 flags, byte 3
    // battery, byte 4 DPI code, byte 7 sensor, and bytes 6 and 9, which carry the switches in the
    // old protocol. The serial bytes 10 and 12 to 15 stay zero, so these reports never change a
    // serial number.
    void status(int sensor, int code, int battery = 50, int byte1 = 0x01, int byte6 = 0, int byte9 = 0)
    {
        QByteArray r(32, '\0');
        r[0] = 0x0A;
        r[1] = char(byte1);
        r[3] = char(battery);
        r[4] = char(code);
        r[6] = char(byte6);
        r[7] = char(sensor);
        r[9] = char(byte9);
        logic->updateStatus(bytes(r), 32);
    }

    MouseSetting settings;
    MouseDevice* logic;
};

} // namespace

class TestMouseHardware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerDeviceMetaTypes();
        // DPI step notices go to the application's main widget, so the probe must be in place
        // before the first report. The cases share it, which is why init() empties it.
        AppHelper::instance()->setMainWidget(&m_main);
        TestSupport::installLogCollector(QsLogging::DebugLevel);
    }
    void init()
    {
        // Step notices queued by earlier cases arrive first.
        QCoreApplication::processEvents();
        m_main.dpiSteps.clear();
    }

    // The codes of a sensor's table rise with the DPI, and a report is matched to the highest
    // entry not above its code. For sensor 2, code 25 lies between 800 and 1000 (code 26) and
    // gives 800 at index 1.
    void dpiSteps_data()
    {
        QTest::addColumn<int>("sensor");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("index");
        QTest::newRow("2: exact") << 2 << 26 << 1000 << 2;
        QTest::newRow("2: between takes the lower") << 2 << 25 << 800 << 1;
        QTest::newRow("2: below the first") << 2 << 10 << 600 << 0;
        QTest::newRow("2: the last") << 2 << 63 << 2400 << 6;
        // Past the last entry there is no clamping: 70 is above 63, and both DPI and index become
        // 0. A sensor without a table gives -1 for both, so the two outcomes can be told apart.
        QTest::newRow("2: above the last") << 2 << 70 << 0 << 0;
        QTest::newRow("7 is 2") << 7 << 42 << 1600 << 4;
        QTest::newRow("1") << 1 << 3 << 1200 << 3;
        QTest::newRow("3 is 1") << 3 << 4 << 1600 << 4;
        QTest::newRow("4") << 4 << 1 << 1000 << 1;
        QTest::newRow("6") << 6 << 60 << 3200 << 4;
        QTest::newRow("0 has no table") << 0 << 1 << -1 << -1;
        QTest::newRow("5 has no table") << 5 << 1 << -1 << -1;
        // 0x0E & 7 is 6, so code 20 is looked up in the table of sensor 6 and gives 1200 at index
        // 1.
        QTest::newRow("only the low three bits") << 0x0E << 20 << 1200 << 1;
    }

    void dpiSteps()
    {
        QFETCH(int, sensor);
        QFETCH(int, code);
        QFETCH(int, dpi);
        QFETCH(int, index);
        MouseRig rig;
        rig.status(sensor, code);
        QCOMPARE(rig.logic->dpi(), dpi);
        QCOMPARE(rig.logic->hardwareSetting().dpiIndex, index);
        // The sensor byte is kept as it came, before the low three bits are taken: the row with
        // 0x0E expects character 0x0E here, not 6.
        QCOMPARE(rig.logic->hardwareSetting().iC, QString(QChar(sensor)));
    }

    // The list is built from the first report; the main window hears of a new
    // step once.
    void dpiListAndStepNotices()
    {
        MouseRig rig;
        // 0xFF marks a device that has not reported yet. It differs from the empty text of a
        // default MouseHardwareSetting, which json() below shows.
        QCOMPARE(rig.logic->hardwareSetting().iC, QString(QChar(0xFF)));
        QVERIFY(rig.logic->dpiList().isEmpty());
        rig.status(4, 2);
        rig.status(4, 2);
        // The sensor changes here from 4 to 2. Code 48 gives index 5, and code 5 lies below the
        // first entry and gives index 0. With the repeated report dropped, the notices are 2, 5,
        // 0, while the DPI list stays the one built for sensor 4.
        rig.status(2, 48);
        rig.status(2, 5);
        QCOMPARE(rig.logic->dpiList(), (QStringList{"800", "1000", "1200", "1600"}));
        // The notices are queued to the main window, so the comparison has to run the event loop
        // until they are delivered.
        QTRY_COMPARE(m_main.dpiSteps, (QList<int>{2, 5, 0}));
        QCOMPARE(DpiTable::podMouse().size(), 5);
        QCOMPARE(DpiTable::podMouse().at(2).code, 53);
    }

    // A DPI command is 0a 03 22 followed by the table's code for the current sensor. Sensor 4
    // holds 1600 at code 3, hence 0a032203. A status report has to come first, because the code
    // depends on the sensor.
    void dpiCommands()
    {
        MouseRig rig;
        rig.status(4, 0);
        rig.logic->setDpi(1600);
        QCOMPARE(rig.writes(), (QStringList{"0a032203"}));
    }

    // A DPI the sensor's table does not hold: an error report, nothing written.
    void dpiNotInTheTable()
    {
        MouseRig rig;
        rig.status(4, 0);
        TestSupport::takeLog();
        // A DPI to be set needs an exact entry: 1500 is not rounded down to 1200, unlike a code in
        // a report that falls between two entries.
        rig.logic->setDpi(1500);
        QVERIFY(rig.logic->dpiCommand(1500).isEmpty());
        // Both setDpi() and dpiCommand() ran since the log was emptied, so more than one line is
        // acceptable.
        QVERIFY(countLines(TestSupport::takeLog(),
                           QStringLiteral("The optical IC is not in list, please check!")) >= 1);
        MouseRig noTable;
        noTable.status(5, 0);
        noTable.logic->setDpi(800);
        QVERIFY(rig.writes().isEmpty());
        QVERIFY(noTable.writes().isEmpty());
    }

    // Before any status report: the refresh command, then the DPI command
    // only if a report came within the second.
    void dpiBeforeTheFirstReport()
    {
        MouseRig quiet;
        quiet.logic->setDpi(1000);
        QCOMPARE(quiet.writes(), (QStringList{"0a04a00000"}));
        MouseRig answering;
        answering.logic->setDpi(1000);
        // The report arrives while the wait is still running and names sensor 2, whose code for
        // 1000 is 26. The command sent afterwards therefore ends in 1a.
        answering.status(2, 16);
        // One wait serves both rigs. The extra 300 ms let the pending step finish, so the
        // unchanged log of the quiet mouse proves that nothing was sent late.
        QTest::qWait(MouseDevice::DpiWaitMs + 300);
        QCOMPARE(quiet.writes(), (QStringList{"0a04a00000"}));
        QCOMPARE(answering.writes(), (QStringList{"0a04a00000", "0a03221a"}));
    }

    // A device that goes before the second is over gets nothing.
    void dpiWaitOutlivesTheDevice()
    {
        // The rig sits on the heap so that it can go while the wait is pending. There is nothing
        // to compare: the case fails by a crash or a sanitizer report if the delayed step still
        // touches the destroyed logic.
        auto rig = std::make_unique<MouseRig>();
        rig->logic->setDpi(1000);
        rig->status(2, 16);
        rig.reset();
        QTest::qWait(MouseDevice::DpiWaitMs + 300);
    }

    // Commands follow a fixed order: DPI (22), open URL (23), light (21). For sensor 2 the code of
    // 1200 is 0x20, so the first call writes 0a032220, 0a032301 and 0a032100.
    void hardwareSettingCommands()
    {
        MouseRig rig;
        rig.status(2, 16);
        MouseHardwareSetting setting;
        setting.dpi = 1200;
        setting.enableOpenUrl = 1;
        setting.enableLight = 0;
        rig.logic->setHardwareSetting(setting);
        // Starting from a fresh record returns dpi to -1, which means "leave as it is". The second
        // call thus writes the two switches without a DPI command, and the untouched record of the
        // third call writes nothing.
        setting = MouseHardwareSetting();
        setting.enableOpenUrl = 0;
        setting.enableLight = 1;
        rig.logic->setHardwareSetting(setting);
        rig.logic->setHardwareSetting(MouseHardwareSetting());
        QCOMPARE(rig.writes(), (QStringList{"0a032220", "0a032301", "0a032100", "0a032300", "0a032101"}));
    }

    // In the new protocol both switches are bits of byte 1: 0x04 is open URL and 0x02 is the
    // light, so 0x06 gives 1 and 1. In the old one byte 6 is the light and byte 9 is open URL. The
    // rows fill the bytes of the other protocol with contrary values, so reading the wrong layout
    // fails.
    void switches_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("byte1");
        QTest::addColumn<int>("byte6");
        QTest::addColumn<int>("byte9");
        QTest::addColumn<int>("openUrl");
        QTest::addColumn<int>("light");
        QTest::newRow("new protocol by maker") << "velto.ai"
                                               << "" << 0x04 << 1 << 0 << 1 << 0;
        QTest::newRow("new protocol, light") << "vesk.Ltd"
                                             << "" << 0x02 << 0 << 1 << 0 << 1;
        QTest::newRow("new protocol over BLE")
            << ""
            << "{0783FFF1-8535-B5A0-7140-A304D2495CB8}" << 0x06 << 0 << 0 << 1 << 1;
        QTest::newRow("old protocol") << "Pravik"
                                      << "" << 0x06 << 1 << 0 << 0 << 1;
        // A byte 9 of 3 is reported as 1, so the switch is not a plain copy of the byte.
        QTest::newRow("old protocol, open URL") << "Pravik"
                                                << "" << 0x00 << 0 << 3 << 1 << 0;
    }

    void switches()
    {
        QFETCH(QString, manufacturer);
        QFETCH(QString, uuid);
        QFETCH(int, byte1);
        QFETCH(int, byte6);
        QFETCH(int, byte9);
        QFETCH(int, openUrl);
        QFETCH(int, light);
        MouseRig rig;
        rig.context.device->manufacturer = manufacturer;
        if (!uuid.isEmpty())
            rig.makeBle(uuid);
        rig.status(2, 16, 50, byte1, byte6, byte9);
        QCOMPARE(rig.logic->hardwareSetting().enableOpenUrl, openUrl);
        QCOMPARE(rig.logic->hardwareSetting().enableLight, light);
    }

    // The serial is the maker in lower case, then byte 10, the pair 00, and bytes 12 to 15 in hex:
    // 1a 00 00 ff 10 02. The alternative form differs in the pair of byte 14, which reads 08
    // instead of 10.
    void serialNumber()
    {
        MouseRig rig;
        QSignalSpy spy(rig.logic, &IDeviceLogic::notifyChange);
        QByteArray r(32, '\0');
        r[1] = 0x01;
        r[10] = 0x1A;
        r[12] = 0x00;
        r[13] = char(0xFF);
        r[14] = 0x10;
        r[15] = 0x02;
        rig.logic->updateStatus(bytes(r), 32);
        QCOMPARE(rig.context.device->serialNumber(), QStringLiteral("pravik1a0000ff1002"));
        QCOMPARE(rig.context.device->serialNumberAlt(), QStringLiteral("pravik1a0000ff0802"));
        QCOMPARE(spy.size(), 2); // the serial number, then the status (battery 0)
        QCOMPARE(spy[0][0].value<NotifyType>(), NotifyType_SerialNumber);
        // The notice carries no text in either value argument, so a receiver has to read the new
        // number from the device.
        QCOMPARE(spy[0][1].toString(), QString());
        QCOMPARE(spy[0][2].toString(), QString());

        // The first serial learnt from a report is kept. A different byte 10 changes nothing, and
        // since the battery is the same too, no further notice is sent.
        r[10] = 0x2B;
        rig.logic->updateStatus(bytes(r), 32);
        QCOMPARE(rig.context.device->serialNumber(), QStringLiteral("pravik1a0000ff1002"));
        QCOMPARE(spy.size(), 2);

        // A report without a serial leaves the USB serial alone.
        MouseRig other;
        other.context.device->setSerialNumber(QStringLiteral("usb-1"));
        other.status(2, 16);
        QCOMPARE(other.context.device->serialNumber(), QStringLiteral("usb-1"));
    }

    void statusNotice()
    {
        MouseRig rig;
        QSignalSpy spy(rig.logic, &IDeviceLogic::notifyChange);
        rig.status(2, 26, 80);
        // An identical report must stay silent, otherwise every periodic status would reach the
        // listeners as a change.
        rig.status(2, 26, 80);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][2].value<DeiveStatus>(), (DeiveStatus{80, -1, 1}));
    }

    void json()
    {
        MouseRig rig;
        rig.status(2, 26, 80, 0x01, 0, 1);
        QCOMPARE(rig.logic->hardwareSetting().toJson(),
                 QStringLiteral("{\"battery\":80,\"dpi\":1000,\"dpiIndex\":2,\"enableLight\":false,"
                                "\"enableOpenUrl\":1,\"iC\":\"\\u0002\",\"isBlueTooth\":false}"));
        QCOMPARE(MouseHardwareSetting().toJson(),
                 QStringLiteral("{\"battery\":0,\"dpi\":-1,\"dpiIndex\":-1,\"enableLight\":false,"
                                "\"enableOpenUrl\":-1,\"iC\":\"\",\"isBlueTooth\":false}"));
    }

    // The semicolon parts the M key's long-press list from its short-press list. Model 280 gets 21
    // as its short-press function where the default has 11.
    void settingsRecord_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("functions");
        QTest::newRow("model 280") << 280 << "7,8,16;21";
        QTest::newRow("other models keep the default") << 7 << "7,8,16;11";
    }

    void settingsRecord()
    {
        QFETCH(int, model);
        QFETCH(QString, functions);
        MouseRig rig(model);
        // Just some of the product's values may enter a new record. The long M function, the
        // search engine and the target language are taken over; the output mode, the M key lists
        // and the chat switch are given here to prove that they are ignored.
        rig.product.info.setting =
            QJsonObject{{"mKeyLong_function", 16},        {"search_engine", "https://find.example/?q="},
                        {"translation_toLanguage", "jp"}, {"asr_typingOutputMode", 2},
                        {"mKey_functions", "1,2"},        {"chat_enable", true}};
        // createSetting() hands over a new record that the caller owns, and its key is still
        // empty.
        std::unique_ptr<BaseSetting> record(rig.logic->createSetting());
        auto* s = dynamic_cast<MouseSetting*>(record.get());
        QVERIFY(s);
        QCOMPARE(s->mKey_function, 7);
        QCOMPARE(s->mKey_functions, functions);
        QCOMPARE(s->mKeyLong_function, 16);
        QCOMPARE(s->search_engine, QStringLiteral("https://find.example/?q="));
        QCOMPARE(s->translation_toLanguage, QStringLiteral("jp"));
        QCOMPARE(s->asr_typingOutputMode, 0);
        QCOMPARE(s->chat_enable, false);
        QCOMPARE(s->isWin11, false);
        QVERIFY(s->key.isEmpty());
    }

private:
    MainWindowProbe m_main;
};

CORVANE_TEST_GUI_MAIN(TestMouseHardware)
#include "tst_mousehardware.moc"
