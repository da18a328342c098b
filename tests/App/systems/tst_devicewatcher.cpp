// The device-change watcher on udev. In a network namespace of its own (when
// the test may make one), creating and deleting a veth pair makes the
// kernel's add and remove messages of the "net" subsystem; nobody outside
// the namespace sees them.
#include "NetNamespace.h"
#include "TestMain.h"

#include "systems/DeviceChangeWatcher.h"

#include <QSignalSpy>

#include <memory>

namespace {

bool g_isolated = false;

} // namespace

class TestDeviceWatcher : public QObject
{
    Q_OBJECT

private slots:
    void addAndRemoveOfTheSubsystem()
    {
        if (!g_isolated)
            QSKIP("no network namespace of its own (needs CAP_SYS_ADMIN)");
        std::unique_ptr<DeviceChangeWatcher> net(DeviceChangeWatcher::create("net"));
        std::unique_ptr<DeviceChangeWatcher> hidraw(DeviceChangeWatcher::create("hidraw"));
        QVERIFY(net);
        QVERIFY(hidraw);
        QSignalSpy netChanges(net.get(), &DeviceChangeWatcher::devicesChanged);
        QSignalSpy hidChanges(hidraw.get(), &DeviceChangeWatcher::devicesChanged);

        QVERIFY(TestSupport::runIp({"link", "add", "cw0", "type", "veth", "peer", "name", "cw1"}));
        QTRY_VERIFY_WITH_TIMEOUT(netChanges.count() >= 1, 5000);
        // A change of state is no device coming or going.
        QTest::qWait(200);
        netChanges.clear();
        QVERIFY(TestSupport::runIp({"link", "set", "cw0", "up"}));
        QTest::qWait(300);
        QCOMPARE(netChanges.count(), 0);

        QVERIFY(TestSupport::runIp({"link", "del", "cw0"}));
        QTRY_VERIFY_WITH_TIMEOUT(netChanges.count() >= 1, 5000);
        QCOMPARE(hidChanges.count(), 0);
    }
};

int main(int argc, char** argv)
{
    g_isolated = TestSupport::enterOwnNetworkNamespace();
    QCoreApplication app(argc, argv);
    TestDeviceWatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicewatcher.moc"
