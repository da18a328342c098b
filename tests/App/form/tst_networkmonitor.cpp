// The network monitor. The test runs in a network namespace of its own (when
// it may make one), where a veth pair is a cable it can plug and unplug.
#include "TestMain.h"

#include "form/NetworkMonitor.h"

#include <QProcess>

#include <sched.h>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace {

bool g_isolated = false;

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

class TestNetworkMonitor : public QObject
{
    Q_OBJECT

    QList<bool> reports;

private slots:
    void init()
    {
        reports.clear();
        NetworkMonitor::instance()->setCallback([this](bool online) { reports << online; });
    }
    void cleanup() { NetworkMonitor::instance()->setCallback({}); }

    void sessionStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("online");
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
        QCOMPARE(reports, QList<bool>{online});
    }

    void managerChangesReachTheReceiver()
    {
        auto* manager = NetworkMonitor::instance()->findChild<QNetworkConfigurationManager*>();
        QVERIFY(manager);
        emit manager->onlineStateChanged(false);
        emit manager->onlineStateChanged(true);
        QCOMPARE(reports, (QList<bool>{false, true}));
    }

    void withoutReceiverNothingIsDelivered()
    {
        NetworkMonitor::instance()->setCallback({});
        NetworkMonitor::instance()->onNetworkConfigurationChanged(true);
        NetworkMonitor::instance()->onNetworkSessionStateChanged(QNetworkSession::Connected);
        QVERIFY(reports.isEmpty());
    }

    void cablePluggedAndUnplugged()
    {
        if (!g_isolated)
            QSKIP("no network namespace of its own (needs CAP_SYS_ADMIN)");
        QVERIFY(!NetworkMonitor::instance()->isOnline());
        QVERIFY(ip({"link", "add", "cv0", "type", "veth", "peer", "name", "cv1"}));
        QVERIFY(ip({"addr", "add", "10.77.0.1/24", "dev", "cv0"}));
        QVERIFY(ip({"link", "set", "cv1", "up"}));
        QVERIFY(ip({"link", "set", "cv0", "up"}));
        QTRY_VERIFY_WITH_TIMEOUT(NetworkMonitor::instance()->isOnline(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reports.contains(true), 10000);

        // The far end goes away: no carrier.
        reports.clear();
        QVERIFY(ip({"link", "set", "cv1", "down"}));
        QTRY_VERIFY_WITH_TIMEOUT(!NetworkMonitor::instance()->isOnline(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reports.contains(false), 10000);
        QVERIFY(!reports.contains(true));
    }
};

QT_WARNING_POP

int main(int argc, char** argv)
{
    // Before any thread exists, so every thread of the process is in it.
    g_isolated = unshare(CLONE_NEWNET) == 0;
    qputenv("QT_BEARER_POLL_TIMEOUT", "200");
    QCoreApplication app(argc, argv);
    TestNetworkMonitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkmonitor.moc"
