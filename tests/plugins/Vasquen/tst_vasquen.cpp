// The BLE plug-in over BlueZ, loaded from its built file through the program's
// loader, against a BlueZ stand-in on a bus of the test's own: which devices
// are taken, what a failed connection reports, notifications and writes, the
// end of a device, what stop and disconnectDevice leave behind, and a radio
// that cannot be used.
#include "AppDirScope.h"
#include "BlueToothHelperInteface.h"
#include "BluezStandIn.h"
#include "TestMain.h"
#include "ThreadSync.h"
#include "util/PluginLoader.h"

#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>

#include <mutex>

using TestSupport::BluezStandIn;

namespace {

// These are 16-bit numbers written out in the Bluetooth base UUID. The plug-in puts braces around
// a service UUID when it reports one, so the tests add them when comparing.
const QString quill = QStringLiteral("0000fff1-0000-1000-8000-00805f9b34fb");
const QString voiceOut = QStringLiteral("0000fff2-0000-1000-8000-00805f9b34fb");
const QString commandsIn = QStringLiteral("0000fff3-0000-1000-8000-00805f9b34fb");
const QString statusOut = QStringLiteral("0000fff4-0000-1000-8000-00805f9b34fb");
const QString battery = QStringLiteral("0000180f-0000-1000-8000-00805f9b34fb");
const QString batteryLevel = QStringLiteral("00002a19-0000-1000-8000-00805f9b34fb");

// Two upper-case hex digits, so 11 gives C0:FF:EE:00:00:0B. From 256 on a third digit would appear
// and break the address format.
QString addressOf(int n)
{
    return QStringLiteral("C0:FF:EE:00:00:%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
}

// Two characteristics report values by themselves, one through "notify" and one through
// "indicate", and the plug-in is expected to subscribe to both. Only the flags of the one that
// takes writes can be varied.
QJsonObject quillService(const QStringList& writeFlags = {"write-without-response"})
{
    return BluezStandIn::service(quill, {BluezStandIn::characteristic(voiceOut, {"notify"}),
                                         BluezStandIn::characteristic(commandsIn, writeFlags),
                                         BluezStandIn::characteristic(statusOut, {"read", "indicate"})});
}

// It can notify too, so a plug-in that subscribed beyond the wanted service would be noticed.
QJsonObject batteryService()
{
    return BluezStandIn::service(battery, {BluezStandIn::characteristic(batteryLevel, {"read", "notify"})});
}

// A device advertising the Quill service, found by discovery.
QJsonObject quillDevice(int n, const QStringList& writeFlags = {"write-without-response"})
{
    // "uuids" is what the device advertises, "services" what it turns out to have once connected.
    // They are separate keys so that a test can make them disagree.
    return QJsonObject{{"address", addressOf(n)},
                       {"name", "Quill"},
                       {"uuids", QJsonArray{quill}},
                       {"services", QJsonArray{quillService(writeFlags), batteryService()}}};
}

// Replaces whole values and does not merge them: a new "services" array drops the old one
// entirely. The description is passed by value, so the caller's copy stays as it was.
QJsonObject with(QJsonObject desc, const QJsonObject& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        desc[it.key()] = it.value();
    return desc;
}

} // namespace

// What the plug-in reports, collected in the main thread: its signals come
// from the radio thread, queued.
class Recorder : public QObject
{
    Q_OBJECT

public:
    struct Report
    {
        WinRtBleDevice device;
        // In these tests 0 means the device was taken, 1 that the connection failed, and 2 that it
        // was connected but lacks the advertised service.
        int code = 0;
        QString message;
    };

    // The queued connections run the lambdas in this object's thread. The lists are therefore
    // filled and read in one thread and need no lock, but a test has to run the event loop before
    // it sees anything.
    void attach(BlueToothHelperInteface* helper)
    {
        connect(
            helper, &BlueToothHelperInteface::onGetBleDevices, this,
            [this](QVector<WinRtBleDevice> devices) { found << devices; }, Qt::QueuedConnection);
        connect(
            helper, &BlueToothHelperInteface::onNewBleDevice, this,
            [this](WinRtBleDevice device, int code, QString message) {
                reports << Report{device, code, message};
            },
            Qt::QueuedConnection);
        connect(
            helper, &BlueToothHelperInteface::onReceiveBleData, this,
            [this](WinRtBleDevice device, QByteArray bytes) { data << qMakePair(device.id, bytes); },
            Qt::QueuedConnection);
        connect(
            helper, &BlueToothHelperInteface::onDisconnectBleDevice, this,
            [this](WinRtBleDevice device, QString message) { lost << qMakePair(device.id, message); },
            Qt::QueuedConnection);
        connect(
            helper, &BlueToothHelperInteface::onFinish, this,
            [this](QString message) { finished << message; }, Qt::QueuedConnection);
        connect(
            helper, &BlueToothHelperInteface::upgradeProgress, this, [this](int p) { progress << p; },
            Qt::QueuedConnection);
        // This is a plain callback and not a signal, so Qt does not move it to the right thread;
        // the handler has to post the line itself.
        helper->setLogHandler([this](BlueToothHelperInteface::LogType type, const QString& text) {
            // From the radio's thread: queued to this one in an order the
            // thread checker sees.
            ThreadSync::post(this, [this, type, text] { logs << qMakePair(int(type), text); });
        });
    }
    void clear()
    {
        found.clear();
        reports.clear();
        data.clear();
        lost.clear();
        finished.clear();
        progress.clear();
        logs.clear();
    }
    // The type must match exactly but the text may be a part of the line, so a short text such as
    // "write to" counts every warning that contains it.
    int logged(int type, const QString& text) const
    {
        int n = 0;
        for (const auto& line : logs)
            n += line.first == type && line.second.contains(text) ? 1 : 0;
        return n;
    }
    // Gives the first report of that device, or null. The pointer leads into the list and is good
    // only until the list changes; take() returns a copy for that reason.
    const Report* reportOf(const QString& id) const
    {
        for (const Report& r : reports) {
            if (r.device.id == id)
                return &r;
        }
        return nullptr;
    }

    QList<QVector<WinRtBleDevice>> found;
    QList<Report> reports;
    QList<QPair<QString, QByteArray>> data;
    QList<QPair<QString, QString>> lost;
    QStringList finished;
    QList<int> progress;
    QList<QPair<int, QString>> logs;
};

class TestVasquen : public QObject
{
    Q_OBJECT

    TestSupport::AppDirScope app;
    BluezStandIn bluez;
    BlueToothHelperInteface* helper = nullptr;
    Recorder rec;
    // The device filter is called by the plug-in outside the test's thread, so the list of names
    // it reads is shared between threads.
    std::mutex refusedMutex;
    QStringList refusedNames; // under refusedMutex: what the device filter turns down

    // One scan through to its onFinish.
    int scan()
    {
        // The wait is for one more finish than before, not for a first one, so a test can scan
        // twice without clearing the recorder.
        const int before = rec.finished.size();
        // This is what start() knows at the moment of the call. A radio found unusable during this
        // scan shows up in the code of the next one.
        const int code = helper->start();
        if (!QTest::qWaitFor([&] { return rec.finished.size() > before; }, 10000))
            qWarning("the scan did not finish");
        return code;
    }
    // A scan that takes the device; its report.
    Recorder::Report take(const QJsonObject& desc)
    {
        bluez.addDevice(desc);
        const QString id = desc["address"].toString();
        // The wait below is for the device's report and not for onFinish, so the scan may still be
        // running when this returns. The device must not have been reported earlier in the case,
        // or the old report would be found at once.
        helper->start();
        if (!QTest::qWaitFor([&] { return rec.reportOf(id) != nullptr; }, 10000))
            return {};
        return *rec.reportOf(id);
    }
    // An unknown address gives an empty object, which reads as not connected and with 0 calls.
    QJsonObject deviceState(const QString& address)
    {
        return bluez.state()["devices"].toObject()[address].toObject();
    }
    QJsonObject adapterState() { return bluez.state()["adapters"].toObject()["hci0"].toObject(); }
    // A call of the test's own client (another program using BlueZ).
    QDBusMessage callBluez(const QString& path, const QString& interface, const QString& method)
    {
        return bluez.bus().call(QDBusMessage::createMethodCall("org.bluez", path, interface, method));
    }
    // Called by name through the meta-object, so the test does not need the helper's concrete
    // class.
    void setWindow(int ms) { QMetaObject::invokeMethod(helper, "setDiscoveryWindow", Q_ARG(int, ms)); }
    // Waits until the radio thread has done what it was asked before: it
    // answers a request of its own queue with a log line.
    void settle()
    {
        // The numbers go on through all cases, so a new fence cannot be taken for an old one. The
        // text of fence-1 is also part of fence-10, but the wait for fence-1 is over long before
        // that one exists.
        static int fences = 0;
        WinRtBleDevice fence;
        fence.id = QStringLiteral("fence-%1").arg(++fences);
        helper->disconnectDevice(fence);
        QTRY_COMPARE(rec.logged(BlueToothHelperInteface::LogDebug, "not connected: " + fence.id), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(bluez.startBus(), qPrintable(bluez.error()));
        QVERIFY2(bluez.startService(), qPrintable(bluez.error()));
        // The loader looks in the program's folder, which AppDirScope provides here, so the built
        // file has to be in place before the first bleHelperLoader() call.
        QVERIFY(QFile::copy(QStringLiteral(VASQUEN_PLUGIN), app.filePath("/libVasquen.so")));
        helper = bleHelperLoader().instance;
        QVERIFY(helper);
        QCOMPARE(helper->metaObject()->className(), "VasquenHelper");
        rec.attach(helper);
        // Two filters: the first judges a device by its name, the second a service by its UUID
        // text. Both are called from the plug-in, which is why the first one locks the list it
        // reads.
        helper->setDeviceFilter(
            [this](const WinRtBleDevice& device) {
                std::lock_guard<std::mutex> lock(refusedMutex);
                return !refusedNames.contains(device.name);
            },
            // As the program's catalogue: the service text holds the entry's uuid.
            [](const WinRtBleDevice&, const QString& service) {
                return service.contains(QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}"),
                                        Qt::CaseInsensitive);
            });
    }
    void init()
    {
        // Each case on a BlueZ of its own, with one powered adapter and no devices.
        if (bluez.address().isEmpty())
            QVERIFY2(bluez.startBus(), qPrintable(bluez.error()));
        // A case may have stopped the service or the whole bus, so both are brought up again here.
        // The bus is started anew only when it has no address left.
        QVERIFY2(bluez.startService(), qPrintable(bluez.error()));
        // Short, so that a scan ends soon. It also undoes the 5000 ms one case sets, since the
        // helper is shared by all of them.
        setWindow(300);
        rec.clear();
    }
    void cleanup()
    {
        // Whatever the case left connected is let go before BlueZ goes.
        helper->stop();
        // stop() is carried out in the radio thread, so returning from it does not mean that the
        // devices are let go. The fence is answered after that work.
        settle();
        std::lock_guard<std::mutex> lock(refusedMutex);
        refusedNames.clear();
    }
    void cleanupTestCase()
    {
        // The plug-in outlives this object: nothing of it may be called back.
        helper->setLogHandler(nullptr);
        helper->setDeviceFilter(nullptr, nullptr);
    }

    // Every device goes through the device filter, then its services through
    // the service filter, before anything is connected.
    void takesWantedDevices_data()
    {
        QTest::addColumn<QJsonObject>("desc");
        QTest::addColumn<bool>("refused");
        // How often BlueZ is asked to connect. It is 0 for a taken device that the system had
        // already connected.
        QTest::addColumn<int>("connectCalls");
        QTest::addColumn<bool>("taken");
        // Whether the device is in the list the scan hands out. That list is wider than what is
        // taken: a device refused by the filter is still met.
        QTest::addColumn<bool>("met");
        const QJsonObject advertised = quillDevice(1);
        QTest::newRow("advertised, found by discovery") << advertised << false << 1 << true << true;
        QTest::newRow("paired earlier, known and in range")
            << with(advertised, {{"known", true}, {"paired", true}}) << false << 1 << true << true;
        QTest::newRow("connected by the system already")
            << with(advertised, {{"connected", true}, {"uuids", QJsonArray()}}) << false << 0 << true << true;
        // The services appear 100 ms after the start, inside the 300 ms window, so the plug-in has
        // to wait for them and not judge the device at first sight.
        QTest::newRow("connected by the system, services resolving")
            << with(advertised, {{"connected", true}, {"resolveAfterMs", 100}, {"uuids", QJsonArray()}})
            << false << 0 << true << true;
        QTest::newRow("only a battery service")
            << with(advertised, {{"uuids", QJsonArray{battery}}, {"services", QJsonArray{batteryService()}}})
            << false << 0 << false << true;
        QTest::newRow("refused by the device filter") << advertised << true << 0 << false << true;
        QTest::newRow("known, out of range")
            << with(advertised, {{"known", true}, {"inRange", false}}) << false << 0 << false << false;
        // A device that is not connected and advertises nothing wanted is not connected just to
        // look at its services.
        QTest::newRow("no services advertised yet")
            << with(advertised, {{"uuids", QJsonArray()}}) << false << 0 << false << true;
    }
    void takesWantedDevices()
    {
        QFETCH(QJsonObject, desc);
        QFETCH(bool, refused);
        QFETCH(int, connectCalls);
        QFETCH(bool, taken);
        QFETCH(bool, met);
        // The name has to be on the list before the scan starts, because the filter is asked while
        // it runs.
        if (refused) {
            std::lock_guard<std::mutex> lock(refusedMutex);
            refusedNames << QStringLiteral("Quill");
        }
        const QString id = desc["address"].toString();
        QVERIFY(!bluez.addDevice(desc).isEmpty());

        scan();
        QCOMPARE(rec.finished, QStringList{"scan finished"});
        // Connecting can go on after the scan has finished, so the report is waited for. When none
        // is expected, 200 ms are given for a wrong one to show up.
        if (taken)
            QTRY_VERIFY(rec.reportOf(id));
        else
            QTest::qWait(200);
        QCOMPARE(deviceState(id)["connectCalls"].toInt(), connectCalls);
        QCOMPARE(rec.found.size(), 1);
        QStringList ids;
        for (const WinRtBleDevice& device : rec.found[0])
            ids << device.id;
        QCOMPARE(ids, met ? QStringList{id} : QStringList());
        // The checks below concern a taken device. One that was left alone must have produced no
        // report and must still be unconnected.
        if (!taken) {
            QVERIFY(rec.reports.isEmpty());
            QVERIFY(!deviceState(id)["connected"].toBool());
            return;
        }
        const Recorder::Report& report = *rec.reportOf(id);
        QCOMPARE(report.code, 0);
        QCOMPARE(report.device.id, id);
        QCOMPARE(report.device.name, QStringLiteral("Quill"));
        QCOMPARE(report.device.serviceUuid, "{" + quill + "}");
        QCOMPARE(report.device.getAddress(), id);
        // Every characteristic of the service that notifies, and only those.
        QCOMPARE(deviceState(id)["notifying"].toObject(), (QJsonObject{{voiceOut, 1}, {statusOut, 1}}));
        QCOMPARE(rec.reports.size(), 1);

        // Taken: a second scan leaves it alone.
        scan();
        // A taken device is neither reported nor connected again, so both counts stay as they were
        // after the first scan.
        QCOMPARE(rec.reports.size(), 1);
        QCOMPARE(deviceState(id)["connectCalls"].toInt(), connectCalls);
    }

    void connectFailureCarriesBluezText_data()
    {
        QTest::addColumn<QJsonObject>("desc");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The message is put together from the address, the D-Bus error name and BlueZ's own text,
        // so the cause reaches the user unchanged.
        QTest::newRow("BlueZ refuses the connection")
            << with(quillDevice(2), {{"connectError", QJsonArray{"Failed", "le-connection-abort-by-local"}}})
            << 1
            << "connecting C0:FF:EE:00:00:02 failed: org.bluez.Error.Failed: le-connection-abort-by-local";
        // Here the connection succeeds and the fault shows only once the services are known. The
        // plug-in then has to undo the connection it made, which is checked below.
        QTest::newRow("the advertised service is not there")
            << with(quillDevice(2), {{"services", QJsonArray{batteryService()}}}) << 2
            << "C0:FF:EE:00:00:02 has no service {" + quill + "}";
    }
    void connectFailureCarriesBluezText()
    {
        QFETCH(QJsonObject, desc);
        QFETCH(int, code);
        QFETCH(QString, text);
        const Recorder::Report report = take(desc);
        QCOMPARE(report.device.id, addressOf(2));
        QCOMPARE(report.code, code);
        QCOMPARE(report.message, text);
        QTRY_COMPARE(rec.logged(BlueToothHelperInteface::LogWarn, text), 1);
        // Left as it was found: not connected.
        QTRY_VERIFY(!deviceState(addressOf(2))["connected"].toBool());
        // Tried again by the next scan.
        scan();
        // A failure is not remembered: the same device is tried and reported a second time.
        QTRY_COMPARE(rec.reports.size(), 2);
    }

    // Scans started while a connection is being made leave it to finish.
    void connectionOutlastsNewScans()
    {
        const QString id = addressOf(11);
        // The 400 ms for connecting outlast the 300 ms window, so the scan that found the device
        // is due to end before the connection is made.
        QVERIFY(!bluez.addDevice(with(quillDevice(11), {{"connectDelayMs", 400}})).isEmpty());
        helper->start();
        // Waits until the connection is under way, since the two starts below must come in the
        // middle of it. Had they started over, connectCalls would be above 1 or a second report
        // would follow.
        QTRY_COMPARE(deviceState(id)["connectCalls"].toInt(), 1);
        helper->start();
        helper->start();
        QTRY_VERIFY(rec.reportOf(id));
        QCOMPARE(rec.reportOf(id)->code, 0);
        QTest::qWait(100);
        QCOMPARE(rec.reports.size(), 1);
        QCOMPARE(deviceState(id)["connectCalls"].toInt(), 1);
        QVERIFY(deviceState(id)["connected"].toBool());
    }

    // Each notification of the service's notifying characteristics, once and
    // in order; none of another service, even when another client subscribed.
    void notificationsInOrderOnce()
    {
        const QString id = addressOf(3);
        QCOMPARE(take(quillDevice(3)).code, 0);
        const QString level = bluez.characteristicPath(id, batteryLevel);
        QVERIFY(!level.isEmpty());
        QCOMPARE(callBluez(level, "org.bluez.GattCharacteristic1", "StartNotify").type(),
                 QDBusMessage::ReplyMessage);

        QList<QByteArray> sent;
        for (int i = 0; i < 60; ++i) {
            // Two lengths and two first bytes take turns, and the remaining bytes hold i, so no
            // two of the 60 values are equal. For i = 3 it is 64 bytes, 0x9C followed by threes;
            // for i = 4 it is 20 bytes, 0x0A followed by fours.
            QByteArray value(i % 3 == 0 ? 64 : 20, char(i));
            value[0] = i % 3 == 0 ? char(0x9C) : char(0x0A);
            // Even values come from one characteristic and odd ones from the other, so the order
            // has to hold across both and not just within one.
            const QString from = i % 2 ? statusOut : voiceOut;
            QVERIFY(bluez.notify(id, from, value));
            sent << value;
            // A single-byte value after each real one. If it came through, the received list would
            // be longer than the sent one and differ from it.
            QVERIFY(bluez.notify(id, batteryLevel, QByteArray(1, char(i))));
        }
        QTRY_COMPARE(rec.data.size(), sent.size());
        // Time for a value delivered twice to arrive; the count above is already met without it.
        QTest::qWait(100);
        QList<QByteArray> got;
        for (const auto& item : rec.data) {
            QCOMPARE(item.first, id);
            got << item.second;
        }
        QCOMPARE(got, sent);
    }

    void writesFollowTheFlags_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("type");
        QTest::newRow("without response") << QStringList{"write-without-response"} << "command";
        QTest::newRow("with response") << QStringList{"write"} << "request";
        // When both flags are there, the write that BlueZ acknowledges is preferred, so a failure
        // can be noticed.
        QTest::newRow("both: with response") << QStringList{"write-without-response", "write"} << "request";
    }
    void writesFollowTheFlags()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, type);
        const QString id = addressOf(4);
        const Recorder::Report report = take(quillDevice(4, flags));
        QCOMPARE(report.code, 0);
        const QByteArray refresh = QByteArray::fromHex("0a04a00000");
        const QByteArray osReport = QByteArray::fromHex("0a03c502");
        helper->write(report.device, refresh);
        helper->write(report.device, osReport);
        QTRY_COMPARE(bluez.writes(id).size(), 2);
        // The order is part of the check: the first entry must hold the bytes written first.
        const QList<BluezStandIn::Write> writes = bluez.writes(id);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(writes[i].characteristic, commandsIn);
            QCOMPARE(writes[i].type, type);
        }
        QCOMPARE(writes[0].bytes, refresh);
        QCOMPARE(writes[1].bytes, osReport);
        QCOMPARE(rec.logged(BlueToothHelperInteface::LogWarn, "write to"), 0);

        // Let go, or never connected: logged and dropped.
        helper->disconnectDevice(report.device);
        // Waiting for the loss makes sure that the device is gone before the next write.
        QTRY_COMPARE(rec.lost.size(), 1);
        // An id is enough here: the plug-in finds a device by it, and this one was never added to
        // BlueZ.
        WinRtBleDevice stranger;
        stranger.id = addressOf(5);
        helper->write(report.device, osReport);
        helper->write(stranger, osReport);
        QTRY_COMPARE(rec.logged(BlueToothHelperInteface::LogWarn, "dropped: not connected"), 2);
        // One of the two warnings names the device that was let go, so the other belongs to the
        // stranger. Neither write reached BlueZ, as the unchanged count below shows.
        QCOMPARE(rec.logged(BlueToothHelperInteface::LogWarn, "write to " + id + " dropped: not connected"),
                 1);
        QCOMPARE(bluez.writes(id).size(), 2);
    }

    // However a device goes, the plug-in reports it once.
    void lossReportedOnce_data()
    {
        // Names the event that lossReportedOnce() sets off; the last branch there, stopping BlueZ,
        // takes whatever is not named before it.
        QTest::addColumn<QString>("how");
        QTest::newRow("link lost") << "drop";
        QTest::newRow("device removed") << "remove";
        QTest::newRow("adapter removed") << "adapter";
        QTest::newRow("adapter powered off") << "power";
        QTest::newRow("BlueZ stopped") << "bluez";
    }
    void lossReportedOnce()
    {
        QFETCH(QString, how);
        const QString id = addressOf(6);
        QCOMPARE(take(quillDevice(6)).code, 0);
        if (how == "drop")
            QVERIFY(bluez.dropConnection(id));
        else if (how == "remove")
            QVERIFY(bluez.removeDevice(id));
        else if (how == "adapter")
            QVERIFY(bluez.removeAdapter("hci0"));
        else if (how == "power")
            QVERIFY(bluez.setPowered("hci0", false));
        else
            bluez.stopService();
        QTRY_COMPARE(rec.lost.size(), 1);
        QCOMPARE(rec.lost[0].first, id);
        // One event can be seen in several ways, such as the connection ending and the object
        // disappearing. The wait gives a second report time to show itself.
        QTest::qWait(200);
        QCOMPARE(rec.lost.size(), 1);
        QCOMPARE(rec.reports.size(), 1);
    }

    // What stop and disconnectDevice end is what the plug-in began: another
    // client's discovery and subscription, and a connection the system made,
    // stay.
    void letGoLeavesBluezAsFound_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("stop") << true;
        QTest::newRow("disconnectDevice") << false;
    }
    void letGoLeavesBluezAsFound()
    {
        QFETCH(bool, byStop);
        const QString ours = addressOf(7);
        const QString systems = addressOf(8);
        QVERIFY(!bluez.addDevice(with(quillDevice(8), {{"connected", true}})).isEmpty());
        QCOMPARE(callBluez("/org/bluez/hci0", "org.bluez.Adapter1", "StartDiscovery").type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(callBluez(bluez.characteristicPath(systems, voiceOut), "org.bluez.GattCharacteristic1",
                           "StartNotify")
                     .type(),
                 QDBusMessage::ReplyMessage);
        // Taken after the other client's calls and before the plug-in scans, so it holds exactly
        // what has to be left in the end.
        const QJsonObject found = bluez.state();

        // stop() has to meet a scan that is still running, hence 5000 ms. In the other row the
        // scan may end by itself, and "scan finished" is expected in place of "scan stopped".
        setWindow(byStop ? 5000 : 300);
        const Recorder::Report report = take(quillDevice(7));
        QCOMPARE(report.code, 0);
        QTRY_VERIFY(rec.reportOf(systems));
        QCOMPARE(rec.reportOf(systems)->code, 0);
        // One session of the test's client and one of the plug-in. With the short window the
        // plug-in's own may be over by now, so it is checked for the stop row alone.
        if (byStop)
            QCOMPARE(adapterState()["discoverySessions"].toInt(), 2);
        // Likewise two subscriptions, one per client; after letting go a single one must remain.
        QCOMPARE(deviceState(systems)["notifying"].toObject()[voiceOut].toInt(), 2);
        QVERIFY(deviceState(ours)["connected"].toBool());

        if (byStop) {
            helper->stop();
            QTRY_COMPARE(rec.finished, QStringList{"scan stopped"});
        } else {
            helper->disconnectDevice(report.device);
            helper->disconnectDevice(rec.reportOf(systems)->device);
            QTRY_COMPARE(rec.finished, QStringList{"scan finished"});
        }
        // Both devices are reported as lost to the program, although the one the system connected
        // stays connected in BlueZ.
        QTRY_COMPARE(rec.lost.size(), 2);
        // BlueZ as before, but for the device the plug-in connected and let go once.
        QJsonObject expected = found;
        QJsonObject devices = expected["devices"].toObject();
        devices[ours] = QJsonObject{{"onBus", true},
                                    {"connected", false},
                                    {"notifying", QJsonObject()},
                                    {"connectCalls", 1},
                                    {"disconnectCalls", 1}};
        // Qt's JSON objects are values: "devices" above is a copy, and the change counts only once
        // it is put back.
        expected["devices"] = devices;
        // Comparing the whole state also covers what the plug-in must not touch: the other device
        // stays connected with one subscription, and one discovery session remains.
        QTRY_COMPARE(bluez.state(), expected);
        QCOMPARE(rec.lost.size(), 2);
        // This succeeds only if the test's own discovery session is still there, and it ends it
        // for the next case.
        QCOMPARE(callBluez("/org/bluez/hci0", "org.bluez.Adapter1", "StopDiscovery").type(),
                 QDBusMessage::ReplyMessage);
    }

    // No way to BlueZ or nothing to scan with: a warning, onFinish with the
    // reason, and start says so once it knows.
    void unusableRadio_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no adapter") << "adapter" << -3 << "no Bluetooth adapter";
        QTest::newRow("adapter powered off") << "power" << -4 << "Bluetooth adapter hci0 is powered off";
        QTest::newRow("no BlueZ on the bus")
            << "bluez" << -2 << "BlueZ (org.bluez) is not running on the system bus";
        // The expected text stops at the colon because the bus's own words follow. The test
        // therefore compares the beginning of the message.
        QTest::newRow("BlueZ not for this user")
            << "policy" << -2 << "the system bus does not let this user talk to BlueZ (org.bluez): ";
        QTest::newRow("no system bus") << "bus" << -1 << "no system bus";
    }
    void unusableRadio()
    {
        QFETCH(QString, what);
        QFETCH(int, code);
        QFETCH(QString, reason);
        if (what == "adapter") {
            QVERIFY(bluez.startService(false));
        } else if (what == "power") {
            // An adapter is there but powered off. The device added next shows that nothing is
            // reported even when there would be something to find.
            QVERIFY(bluez.startService(true, false));
            QVERIFY(!bluez.addDevice(quillDevice(9)).isEmpty());
        } else if (what == "bluez") {
            bluez.stopService();
        } else if (what == "policy") {
            // BlueZ's objects are out of bounds; the stand-in's control is not.
            bluez.stop();
            // The bus reads its rules when it starts, so it has to be stopped first. The rule
            // blocks the call that lists BlueZ's objects, while the service itself runs as usual.
            QVERIFY(bluez.startBus(
                R"(<deny send_destination="org.bluez" send_interface="org.freedesktop.DBus.ObjectManager"/>)"));
            QVERIFY(bluez.startService());
        } else {
            bluez.stop();
            // Points the system bus at a socket that does not exist, so connecting fails at once.
            // It is unset at the end, before the next case starts a bus.
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + app.filePath("/no-bus")).toUtf8());
        }
        // Changing the radio may itself have produced log lines, and the counts below have to
        // start from zero.
        rec.clear();
        // The code is ignored here, since the plug-in may not know yet what is wrong. The second
        // scan below must return it.
        scan();
        QCOMPARE(rec.finished.size(), 1);
        QVERIFY2(rec.finished[0].startsWith(reason), qPrintable(rec.finished[0]));
        QTRY_COMPARE(rec.logged(BlueToothHelperInteface::LogWarn, reason), 1);
        QCOMPARE(scan(), code);
        QCOMPARE(rec.finished.size(), 2);
        QVERIFY(rec.reports.isEmpty());
        if (what == "bus")
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (what == "policy")
            bluez.stop(); // the next case has a bus without the rule
    }

    // Back from an unusable radio: the next scan takes devices again.
    void usableAgain()
    {
        // Depends on its place: Qt Test runs the slots in the order they are declared, so the
        // cases with an unusable radio have just run on the same helper.
        QCOMPARE(take(quillDevice(10)).code, 0);
        // The code remembered from the unusable radio must be gone as well, not just the failure
        // itself.
        QCOMPARE(helper->start(), 0);
    }

    // No over-the-air protocol: refused with a warning, no progress.
    void firmwareUpgradeRefused()
    {
        helper->upgradeFirmware(QStringLiteral("/tmp/12-firmware-3.1.bin"), 3003);
        QTRY_COMPARE(rec.logged(BlueToothHelperInteface::LogWarn,
                                "firmware upgrade refused, no over-the-air upgrade protocol: "
                                "/tmp/12-firmware-3.1.bin (3003 bytes)"),
                     1);
        // Progress would come as a queued signal, so it gets 50 ms to arrive before the list is
        // checked.
        QTest::qWait(50);
        QVERIFY(rec.progress.isEmpty());
    }
};

CORVANE_TEST_MAIN(TestVasquen)
#include "tst_vasquen.moc"
