// The HID hardware record, the HID layer through the loopback backend, the
// key-code tables and the device commands.
#include "LogCollector.h"
#include "LoopbackHid.h"
#include "TestMain.h"
#include "device/DeviceHardwareInfo.h"
#include "device/KeyCodeTables.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QTextStream>

using TestSupport::countLines;

namespace {

// Checks how a HID or BLE entry becomes a device record, how a record is opened and listed, and
// which values the key tables and command builder give. The HID layer reaches devices through a
// backend set globally, so the tests put in a loopback backend and no hardware is touched.
// Failures are observed through the collected log: a test empties it with takeLog(), runs one step
// and counts the matching lines. The entry built here is the common starting point, and variants
// change its path, vendor or manufacturer.
HidDeviceEntry gamingMouse()
{
    HidDeviceEntry e;
    e.path = "/dev/hidraw-test-7";
    e.vendorId = 0x046D;
    e.productId = 0x00BA;
    e.serialNumber = QStringLiteral("SN-77");
    e.releaseNumber = 0x0111;
    e.manufacturer = QStringLiteral("Logi");
    e.product = QStringLiteral("Gaming Mouse");
    e.usagePage = 0xFF00;
    e.usage = 1;
    e.interfaceNumber = 2;
    return e;
}

} // namespace

class TestHardwareInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    // The backends are local to their tests, so the global pointer has to be cleared before
    // another test uses the HID layer.
    void cleanup() { setHidBackend(nullptr); }

    void fromHidEntry()
    {
        const DeviceHardwareInfo d(gamingMouse());
        // The key ends with the product id and then the vendor id, both in decimal: 0x00BA is 186
        // and 0x046D is 1133. toString() prints the same ids in hexadecimal, but the release
        // number 0x0111 as 273.
        QCOMPARE(d.key, QStringLiteral("Logi-Gaming Mouse-186-1133"));
        QVERIFY(!d.isBle());
        QCOMPARE(d.serialNumber(), QStringLiteral("SN-77"));
        QCOMPARE(d.model(), DeviceHardwareInfo::UnknownModel);
        QCOMPARE(d.path, QStringLiteral("/dev/hidraw-test-7"));
        QCOMPARE(d.toString(),
                 QStringLiteral("[Logi - Gaming Mouse] vendorId : 0x046d ,productId : 0x00ba ,"
                                "usagePage : 0xff00 ,key : Logi-Gaming Mouse-186-1133 ,"
                                "serialNumber : SN-77 ,path : /dev/hidraw-test-7 ,releaseNumber : 273 ,"
                                "usage : 1 ,interfaceNumber : 2 ,"));
        // A "%2" in a device string stays as the device sent it.
        HidDeviceEntry odd = gamingMouse();
        // Chained QString::arg() calls would take the inserted "%2" for a placeholder and put a
        // later value there, so the key has to be built without rescanning inserted text.
        odd.manufacturer = QStringLiteral("%2%3");
        QCOMPARE(DeviceHardwareInfo(odd).key, QStringLiteral("%2%3-Gaming Mouse-186-1133"));
    }

    void fromBleDevice()
    {
        const WinRtBleDevice ble{QStringLiteral("BluetoothLE#BluetoothLE00:11-aa:bb:cc:dd:ee:ff"),
                                 QStringLiteral("VM Pen"),
                                 QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}")};
        DeviceHardwareInfo d(ble);
        d.key = QStringLiteral("bluetooth-VM Pen-aabbccddeeff");
        QVERIFY(d.isBle());
        QCOMPARE(d.model(), DeviceHardwareInfo::UnknownModel);
        QCOMPARE(d.product, QStringLiteral("VM Pen"));
        // The address is the part of the device id after the dash.
        QCOMPARE(d.address, QStringLiteral("aa:bb:cc:dd:ee:ff"));
        QCOMPARE(d.toString(), QStringLiteral("key : bluetooth-VM Pen-aabbccddeeff ,name : VM Pen ,"
                                              "serviceUuid : {0000fff1-0000-1000-8000-00805f9b34fb} ,"));
    }

    void setStatus()
    {
        DeviceHardwareInfo d;
        QCOMPARE(d.status(), (DeiveStatus{-1, -1, 1}));
        const DeiveStatus a{50, -1, 1};
        // The result tells whether the two arguments differ, not whether the stored status
        // changed. The record goes from battery -1 to 50 here and the call still returns false;
        // the second argument is stored either way.
        QVERIFY(!d.setStatus(a, a));
        QCOMPARE(d.status(), a);
        QVERIFY(d.setStatus(a, DeiveStatus{50, 1, -1}));
        QCOMPARE(d.status(), (DeiveStatus{50, 1, -1}));
        QCOMPARE(d.status().toString(), QStringLiteral("battery : 50 ,"));
    }

    void openThroughTheBackend()
    {
        TestSupport::LoopbackHidBackend backend;
        setHidBackend(&backend);
        backend.addDevice({gamingMouse(), {}, -1, false});
        HidDeviceEntry refused = gamingMouse();
        refused.path = "/dev/hidraw-test-8";
        // The last field makes the loopback backend refuse to open this path.
        backend.addDevice({refused, {}, -1, true});

        DeviceHardwareInfo ok(gamingMouse());
        QVERIFY(HidHelper::open(&ok));
        QVERIFY(ok.handle);
        QCOMPARE(backend.openCount("/dev/hidraw-test-7"), 1);
        // The length is passed explicitly because the command contains zero bytes; treated as a C
        // string it would end after three bytes.
        QCOMPARE(ok.handle->write(reinterpret_cast<const unsigned char*>("\x0a\x04\xa0\x00\x00"), 5), 5);
        QCOMPARE(backend.writes("/dev/hidraw-test-7"), QList<QByteArray>{QByteArray::fromHex("0a04a00000")});
        delete ok.handle;

        // Empties the log so that the counts below cover only the refused open.
        TestSupport::takeLog();
        DeviceHardwareInfo denied(refused);
        QVERIFY(!HidHelper::open(&denied));
        QVERIFY(!denied.handle);
        QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "获取设备句柄失败："), 1);
        QCOMPARE(countLines(log, "; Error: \"permission denied: /dev/hidraw-test-8\""), 1);

        // A default record has no path, so open() fails with the invalid-path message and not with
        // a backend error.
        DeviceHardwareInfo nothing;
        QVERIFY(!HidHelper::open(&nothing));
        log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "设备路径无效："), 1);
        // Still 1: neither failed attempt reached the first device.
        QCOMPARE(backend.openCount("/dev/hidraw-test-7"), 1);
    }

    void dumpDevices()
    {
        TestSupport::LoopbackHidBackend backend;
        setHidBackend(&backend);
        HidDeviceEntry other = gamingMouse();
        other.path = "/dev/hidraw-test-9";
        other.vendorId = 0x1EA7;
        backend.addDevice({gamingMouse(), {}, -1, false});
        backend.addDevice({other, {}, -1, false});

        QString text;
        QTextStream stream(&text);
        // Zero for both ids means no filter, so both devices are listed, in the order they were
        // added.
        HidHelper::dumpHidDevices(0, 0, &stream);
        // QTextStream buffers its output, so text is complete only after the flush.
        stream.flush();
        QCOMPARE(text, DeviceHardwareInfo(gamingMouse()).toString() + "\n\n" +
                           DeviceHardwareInfo(other).toString() + "\n\n");

        TestSupport::takeLog();
        // Without a stream the dump goes to the log. The vendor id alone filters here, as product
        // id 0 accepts any product.
        HidHelper::dumpHidDevices(0x1EA7, 0, nullptr);
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "vendorId : 0x1ea7"), 1);
        QCOMPARE(countLines(log, "vendorId : 0x046d"), 0);
    }

    void keyCodeTables()
    {
        QCOMPARE(qtKeyToVirtualKey.value(Qt::Key_Enter), 0x0D);
        // Enter and Return share 0x0D, so the reverse table can hold only one of them; it gives
        // Return.
        QCOMPARE(qtKeyToVirtualKey.value(Qt::Key_Return), 0x0D);
        QCOMPARE(qtKeyToVirtualKey.value(Qt::ControlModifier), 0x11);
        QCOMPARE(qtKeyToVirtualKey.value(Qt::AltModifier), 0x12);
        QCOMPARE(qtKeyToVirtualKey.value(Qt::Key_Z), 0x5A);
        QCOMPARE(qtKeyToVirtualKey.value(Qt::Key_F12), 0x7B);
        QCOMPARE(qtKeyToVirtualKey.size(), 56);
        QCOMPARE(virtualKeyToQtKey.value(0x0D), int(Qt::Key_Return));
        QCOMPARE(virtualKeyToQtKey.value(0x10), int(Qt::ShiftModifier));
        // value() returns a default for a missing key, so absence is checked with contains().
        // Function keys such as 0x70 are found in the separate table below.
        QVERIFY(!virtualKeyToQtKey.contains(0x70));
        QCOMPARE(virtualKeyToQtKey.size(), 43);
        QCOMPARE(virtualKeyToQtFunctionKey.value(0x11), int(Qt::ControlModifier));
        QCOMPARE(virtualKeyToQtFunctionKey.value(0x70), int(Qt::Key_F1));
        QVERIFY(!virtualKeyToQtFunctionKey.contains(0x41));
        QCOMPARE(virtualKeyToQtFunctionKey.size(), 13);
    }

    void deviceCommands()
    {
        QCOMPARE(DeviceCommand::bytes(DeviceCommand::Refresh), QByteArray::fromHex("0a04a00000"));
        // The parameter becomes the last byte: 5 gives 05, and 255, the largest value one byte can
        // hold, gives ff.
        QCOMPARE(DeviceCommand::bytes(DeviceCommand::Scale, 5), QByteArray::fromHex("0a03c205"));
        QCOMPARE(DeviceCommand::bytes(DeviceCommand::FingerRightSwing, 255), QByteArray::fromHex("0a03c1ff"));
        QCOMPARE(DeviceCommand::bytes(DeviceCommand::OsReport), QByteArray::fromHex("0a03c502"));
    }
};

CORVANE_TEST_MAIN(TestHardwareInfo)
#include "tst_hardwareinfo.moc"
