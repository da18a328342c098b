// The BLE dump through the Vasquen plug-in and a scripted device: two starts
// connect the scan signals once and every scan writes a file of its own, with
// what the BLE code saw; the end of the scan closes it.
#include "AppDirScope.h"
#include "BlueToothHelperInteface.h"
#include "MonitorFixture.h"
#include "SignalRecorder.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/businessLogic/monitor/BleDump.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "qui/control/Toast.h"
#include "util/DiagnosticDumps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <memory>

using namespace MonitorTest;

namespace {

const QString kService = QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}");
const QString kId = QStringLiteral("BluetoothLE#BluetoothLEc0:ff:ee:00:00:01-aa:bb:cc:dd:ee:01");
// The key expected in the dump: the scripted device's name, then the second address in kId without
// its colons, so aa:bb:cc:dd:ee:01 ends as aabbccddee01.
const QString kKey = QStringLiteral("bluetooth-Quill-aabbccddee01");

} // namespace

// Set-up puts the plug-in in place, starts the monitor and switches its helper to the scripted
// radio. The one test then runs three scans in a row, and each step counts on the files left by
// the one before.
class TestBleDump : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the folder outlives the window and the factory
    // declared after it.
    TestSupport::AppDirScope app;
    MouseFamilyFactory factory;
    std::unique_ptr<RecordingWindow> window;
    // Borrowed from the monitor once init() has run.
    BlueToothHelperInteface* helper = nullptr;

    QStringList dumpFiles() const
    {
        return QDir(app.filePath("/logs")).entryList({"当前蓝牙设备-*.log"}, QDir::Files, QDir::Name);
    }
    // Polls until the clock shows another hhmmss, which takes a second at most: from 12:00:01.9 it
    // waits about 0.1 s. Events are handled meanwhile.
    static void waitForNextSecond()
    {
        const QString now = QDateTime::currentDateTime().toString("hhmmss");
        QTRY_VERIFY(QDateTime::currentDateTime().toString("hhmmss") != now);
    }
    QString dumpText(const QString& name) const
    {
        return QString::fromUtf8(TestSupport::readFile(app.filePath("/logs/" + name)));
    }

private slots:
    void initTestCase()
    {
        // The library has to lie in the app folder before init() below, because helper() must be
        // non-null right after it.
        QVERIFY(QFile::copy(QStringLiteral(VASQUEN_PLUGIN), app.filePath("/libVasquen.so")));
        Identification entry;
        entry.name = QStringLiteral("Quill Pro");
        entry.uuid = kService;
        entry.model = -1;
        factory.addProduct(QStringLiteral("Quill Mouse"), entry);
        window = std::make_unique<RecordingWindow>();
        BlueToothMonitor::instance()->init();
        helper = BlueToothMonitor::instance()->helper();
        QVERIFY(helper);
        // Called by name through the meta-object system. invokeMethod returns false when no such
        // method exists, so QVERIFY catches a renamed one.
        QVERIFY(QMetaObject::invokeMethod(helper, "useScriptedRadio", Q_ARG(bool, true)));
        Toast::instance()->setSuppressed(false);
    }
    void cleanupTestCase()
    {
        BleDump::setDevice(nullptr);
        forgetDevices();
    }

    void eachScanItsOwnFile()
    {
        QVERIFY(QMetaObject::invokeMethod(
            helper, "addScriptedDevice", Q_ARG(QString, kId), Q_ARG(QString, QStringLiteral("Quill")),
            Q_ARG(QStringList, QStringList{kService}), Q_ARG(int, 0), Q_ARG(QString, QString())));
        // Both recorders are attached before the scan, because the count of starts is checked with
        // no turn of the event loop in between.
        TestSupport::SignalRecorder started(BlueToothMonitor::instance(), &BlueToothMonitor::startScan);
        TestSupport::SignalRecorder finished(BlueToothMonitor::instance(), &BlueToothMonitor::finishScan);

        DiagnosticDumps::startBleDump();
        QCOMPARE(started.count(), 1);
        QVERIFY(isBleDumpOpen());
        QTRY_VERIFY(finished.count() >= 1);
        // The file is read after the dump has closed, so that the whole scan is in it.
        QTRY_VERIFY(!isBleDumpOpen());
        QCOMPARE(dumpFiles().size(), 1);
        const QString firstFile = dumpFiles().first();
        const QString first = dumpText(firstFile);
        // The line ends on both sides make this match a whole line rather than part of a longer
        // one.
        QVERIFY2(first.contains("\n1-> 发现WinRT蓝牙信息 - key: " + kKey + "\n"), qPrintable(first));
        QVERIFY2(
            first.contains("  2-> 蓝牙设备连接上 - key: " + kKey + ", name: Quill, service " + kId + "\n"),
            qPrintable(first));
        QCOMPARE(Toast::instance()->dialog()->text(), QString("蓝牙设备检索完成!"));
        // Recorded, not set up.
        QVERIFY(window->added.isEmpty());

        // The file is named by the second of the scan's start.
        waitForNextSecond();
        DiagnosticDumps::startBleDump();
        QCOMPARE(started.count(), 2);
        QTRY_VERIFY(!isBleDumpOpen());
        QCOMPARE(dumpFiles().size(), 2); // connected once: one file per scan

        // A scan started otherwise is dumped too.
        waitForNextSecond();
        BlueToothMonitor::instance()->start(false);
        QTRY_VERIFY(!isBleDumpOpen());
        QCOMPARE(dumpFiles().size(), 3);
        // The first file's text was kept from before the two later scans, so anything they
        // appended to it or overwrote would show here.
        QCOMPARE(dumpText(firstFile), first); // earlier files stay
    }
};

CORVANE_TEST_GUI_MAIN(TestBleDump)
#include "tst_bledump.moc"
