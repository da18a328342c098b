#pragma once

#include "config/language/Languages.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class QProgressDialog;
class SpeedTestInterface;

// Keeps the application server (/Setting/AppServer) usable through the server
// speed tester plug-in: the first start chooses the fastest candidate of
// /Setting/ServerList, later starts check the stored host and choose anew when
// it does not answer; a small busy window holds the start-up meanwhile. After
// the proxy list arrived it lets the connection tester plug-in time each proxy
// and keeps the times for the proxy list route.
//
// A plug-in that cannot be loaded is logged and leaves everything as it was.
// Main thread only; one object for the process, never deleted.
class SpeedTestHelper : public QObject
{
    Q_OBJECT

public:
    static SpeedTestHelper* instance();
    ~SpeedTestHelper() override;

    // What start-up runs before the main window exists: chooseServer on the
    // first start (/Setting/isFirstOpened), else checkServer. Returns when the
    // busy window has closed; never throws.
    static void chooseOrCheckServer();

    // Choose the fastest host and store it; returns when the busy window closed.
    void chooseServer();
    // Check the stored host, choose anew when it does not answer.
    void checkServer();
    // Starts the proxy and engine connection test; returns at once.
    void testProxies();
    // Hands the candidate hosts (read now) to the speed tester; false when its
    // plug-in cannot be loaded.
    bool chooseFromServerList();
    // The busy window, until an answer (or the wait limit) closes it.
    void showWaitDialog();
    void closeWaitDialog();

    // The engine description handed to the connection tester: one object per
    // engine of the speech settings, ordered by application id (then type),
    // with the languages its settings serve. Compact JSON; without the key and
    // secret when credentials is false (for the log).
    static QString engineDescription(const QVector<Languages::LanguageSetting*>& settings, bool credentials);

    // A host that trickles its answer never trips the speed tester's transfer
    // time-out: the start-up waits this long at the most.
    static constexpr int WaitLimitMs = 30000;
    static constexpr int MaxRetries = 3;

    // The latest proxy test, as the connection tester reported it: milliseconds
    // per proxy text, -1 for a failure; empty before the first result.
    QMap<QString, qint64> proxyElapses;

private slots:
    void onServerChoosed(QString server);
    void onServerUsable(bool usable);
    void onProxyTestFinished(QMap<QString, qint64>& elaps);

private:
    SpeedTestHelper();
    // The speed tester, its answers connected here on first use; null (logged)
    // when its plug-in cannot be loaded.
    SpeedTestInterface* speedTester();

    QProgressDialog* waitDialog = nullptr;
    int retryCount = 0;
    SpeedTestInterface* connectedTester = nullptr;
};
