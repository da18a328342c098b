// The network monitor. The test runs in a network namespace of its own (when
// it may make one), where a veth pair is a cable it can plug and unplug.
#include "NetNamespace.h"
#include "TestMain.h"

#include "form/NetworkMonitor.h"

// The bearer classes are deprecated in Qt 5, so the warnings are silenced from here to the
// matching pop at the end of the class.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace {

// Set once in main() before the tests run; without a namespace of its own the cable test is
// skipped.
bool g_isolated = false;

} // namespace

class TestNetworkMonitor : public QObject
{
    Q_OBJECT

    QList<bool> reports;

private slots:
    void init()
    {
        reports.clear();
        // The lambda captures this test object, while the monitor is a singleton. cleanup()
        // therefore puts an empty callback in its place.
        NetworkMonitor::instance()->setCallback([this](bool online) { reports << online; });
    }
    void cleanup() { NetworkMonitor::instance()->setCallback({}); }

    void sessionStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("online");
        // Connected is the one state reported as online; a session that is still connecting counts
        // as offline.
        QTest::newRow("connected") << int(QNetworkSession::Connected) << true;
        QTest::newRow("connecting") << int(QNetworkSession::Connecting) << false;
        QTest::newRow("closing") << int(QNetworkSession::Closing) << false;
        QTest::newRow("disconnected") << int(QNetworkSession::Disconnected) << false;
        QTest::newRow("not available") << int(QNetworkSession::NotAvailable) << false;
    }
    void sessionStates()
    {
        QFETCH(int, state);
        QFETCH(bool, online);
        NetworkMonitor::instance()->onNetworkSessionStateChanged(QNetworkSession::State(state));
        // Compares the whole list, so a state change must give exactly one report, delivered
        // before the call returns.
        QCOMPARE(reports, QList<bool>{online});
    }

    void managerChangesReachTheReceiver()
    {
        auto* manager = NetworkMonitor::instance()->findChild<QNetworkConfigurationManager*>();
        QVERIFY(manager);
        // Emitted on the monitor's own manager, which checks the connection between the two and
        // that reports keep their order.
        emit manager->onlineStateChanged(false);
        emit manager->onlineStateChanged(true);
        QCOMPARE(reports, (QList<bool>{false, true}));
    }

    void withoutReceiverNothingIsDelivered()
    {
        // An empty callback is a valid state, and both slots have to cope with it.
        NetworkMonitor::instance()->setCallback({});
        NetworkMonitor::instance()->onNetworkConfigurationChanged(true);
        NetworkMonitor::instance()->onNetworkSessionStateChanged(QNetworkSession::Connected);
        QVERIFY(reports.isEmpty());
    }

    void cablePluggedAndUnplugged()
    {
        if (!g_isolated)
            QSKIP("no network namespace of its own (needs CAP_SYS_ADMIN)");
        // A new namespace has no working link, so the monitor has to start offline.
        QVERIFY(!NetworkMonitor::instance()->isOnline());
        QVERIFY(TestSupport::runIp({"link", "add", "cv0", "type", "veth", "peer", "name", "cv1"}));
        QVERIFY(TestSupport::runIp({"addr", "add", "10.77.0.1/24", "dev", "cv0"}));
        QVERIFY(TestSupport::runIp({"link", "set", "cv1", "up"}));
        // Carrier needs both ends of the pair up, so the link only works after this last step.
        QVERIFY(TestSupport::runIp({"link", "set", "cv0", "up"}));
        QTRY_VERIFY_WITH_TIMEOUT(NetworkMonitor::instance()->isOnline(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reports.contains(true), 10000);

        // The far end goes away: no carrier.
        reports.clear();
        QVERIFY(TestSupport::runIp({"link", "set", "cv1", "down"}));
        QTRY_VERIFY_WITH_TIMEOUT(!NetworkMonitor::instance()->isOnline(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reports.contains(false), 10000);
        QVERIFY(!reports.contains(true));
    }
};

QT_WARNING_POP

int main(int argc, char** argv)
{
    // Comes before the application object: entering a namespace affects the calling thread, and
    // only threads started afterwards inherit it.
    g_isolated = TestSupport::enterOwnNetworkNamespace();
    // Has to be set before Qt loads its bearer plug-ins. Polling every 200 ms lets a cable change
    // be seen well within the 10 s limits.
    qputenv("QT_BEARER_POLL_TIMEOUT", "200");
    QCoreApplication app(argc, argv);
    TestNetworkMonitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkmonitor.moc"
