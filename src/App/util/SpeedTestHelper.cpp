/*
 * Drives two plug-ins and turns their signals into settings and results. For the application
 * server, chooseServer() or checkServer() resets the retry count, sends a request to the speed
 * tester and then blocks in the busy window's event loop. onServerUsable() and onServerChoosed()
 * run inside that loop and close the window, which lets start-up go on. waitDialog is the shared
 * state: while it is null, answers are ignored. The proxy test has no window: testProxies() hands
 * over engines and proxies, and the result lands in proxyElapses later.
 */
#include "util/SpeedTestHelper.h"

#include "ProxyTestInterface.h"
#include "QsLog.h"
#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "util/PluginLoader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

SpeedTestHelper* g_instance = nullptr;

// The plug-in's interface, or null after an error line: the loaders throw
// pointers, and nothing of a failed load may end the program.
template <class Interface>
Interface* loadedPlugin(PluginLoader<Interface>& (*loader)(), const char* name, const char* consequence)
{
    // The loader comes as a function and is called inside the try, because its first call is what
    // loads the file and may throw.
    try {
        return loader().instance;
    } catch (std::exception* e) {
        QLOG_ERROR() << "The plug-in" << name << "cannot be loaded," << consequence << ":" << e->what();
        delete e;
    }
    return nullptr;
}

} // namespace

SpeedTestHelper* SpeedTestHelper::instance()
{
    if (!g_instance)
        g_instance = new SpeedTestHelper;
    return g_instance;
}

SpeedTestHelper::SpeedTestHelper() : QObject(nullptr) {}

SpeedTestHelper::~SpeedTestHelper()
{
    if (connectedTester)
        connectedTester->disconnect(this);
    g_instance = nullptr;
}

void SpeedTestHelper::chooseOrCheckServer()
{
    SpeedTestHelper* helper = instance();
    if (Configurations::instance().isFirstOpened)
        helper->chooseServer();
    else
        helper->checkServer();
}

SpeedTestInterface* SpeedTestHelper::speedTester()
{
    // The signals are connected once: a second pair of connections would deliver each answer
    // twice. connectedTester stays null after a failed load, so the next call tries again.
    if (connectedTester)
        return connectedTester;
    SpeedTestInterface* tester = loadedPlugin(&speedTestLoader, "Sindrel", "the application server stays");
    if (!tester)
        return nullptr;
    connect(tester, &SpeedTestInterface::bestServer, this, &SpeedTestHelper::onServerChoosed);
    connect(tester, &SpeedTestInterface::serverUsable, this, &SpeedTestHelper::onServerUsable);
    connectedTester = tester;
    return tester;
}

void SpeedTestHelper::chooseServer()
{
    retryCount = 0;
    // The request goes out before the window opens, and without a request there is no window: no
    // answer would come to close it before the wait limit.
    if (chooseFromServerList())
        showWaitDialog();
}

void SpeedTestHelper::checkServer()
{
    retryCount = 0;
    SpeedTestInterface* tester = speedTester();
    if (!tester)
        return;
    tester->checkServer(Configurations::instance().appServer);
    showWaitDialog();
}

bool SpeedTestHelper::chooseFromServerList()
{
    SpeedTestInterface* tester = speedTester();
    if (!tester)
        return false;
    // Empty parts stay: an empty setting is one empty host.
    tester->chooseServer(Configurations::instance().serverList.split(QLatin1Char(';'), Qt::KeepEmptyParts));
    return true;
}

void SpeedTestHelper::onServerChoosed(QString server)
{
    if (!waitDialog) {
        // The wait ended: start-up went on with the stored host.
        QLOG_DEBUG() << "SpeedTestHelper: answer after the wait, ignored:" << server;
        return;
    }
    Configurations& config = Configurations::instance();
    if (!server.isEmpty() && server != config.appServer)
        config.setAppServer(server);
    // Three retries follow the first request: empty answers raise retryCount to 1, 2 and 3, and
    // the fourth one falls through and closes the window with the stored host kept. The window and
    // its timer are not renewed, so all tries share the one wait limit.
    if (server.isEmpty() && retryCount < MaxRetries) {
        ++retryCount;
        QLOG_WARN() << qUtf8Printable(QStringLiteral("no application server available!. retry ") +
                                      QString::number(retryCount));
        if (chooseFromServerList())
            return;
    }
    closeWaitDialog();
}

void SpeedTestHelper::onServerUsable(bool usable)
{
    QLOG_DEBUG() << "SpeedTestHelper::onServerUsable:" << usable;
    if (!waitDialog) {
        QLOG_DEBUG() << "SpeedTestHelper: answer after the wait, ignored";
        return;
    }
    if (usable) {
        closeWaitDialog();
        return;
    }
    // The window stays open for the second request, and onServerChoosed() closes it. retryCount is
    // still 0 from checkServer(), so the choice has its full retries.
    QLOG_DEBUG() << "to choose a app server";
    if (!chooseFromServerList())
        closeWaitDialog();
}

void SpeedTestHelper::showWaitDialog()
{
    auto* dialog = new QProgressDialog;
    waitDialog = dialog;
    dialog->setWindowFlags(Qt::FramelessWindowHint);
    dialog->setLabelText(QStringLiteral("Loading ..."));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButton(nullptr);
    // An empty range makes the bar a busy indicator without a percentage.
    dialog->setRange(0, 0);
    // The dialog is the timer's context, so its deletion cancels the timer. The comparison covers
    // the time between closeWaitDialog() and the deferred deletion, when another window may
    // already be up.
    QTimer::singleShot(WaitLimitMs, Qt::PreciseTimer, dialog, [this, dialog] {
        if (waitDialog != dialog)
            return;
        QLOG_WARN() << "No answer about the application server after" << WaitLimitMs / 1000 << "s, keeping"
                    << Configurations::instance().appServer;
        closeWaitDialog();
    });
    // Blocks in a nested event loop, where the plug-in's answers and the timer arrive, until the
    // dialog is closed.
    dialog->exec();
}

void SpeedTestHelper::closeWaitDialog()
{
    if (!waitDialog)
        return;
    waitDialog->close();
    // Deleted later, since exec() of this dialog is still on the call stack when a slot or the
    // timer gets here.
    waitDialog->deleteLater();
    waitDialog = nullptr;
}

QString SpeedTestHelper::engineDescription(const QVector<Languages::LanguageSetting*>& settings,
                                           bool credentials)
{
    // One group per engine: engines may share an application id (and all do
    // while none is configured), each keeps its own type, address and keys.
    struct Group
    {
        const EngineConfig* engine;
        QVector<const Languages::LanguageSetting*> settings;
    };
    QVector<Group> groups;
    for (const Languages::LanguageSetting* setting : settings) {
        if (!setting || !setting->engine || !setting->param)
            continue;
        // Grouped by the engine's address, not its id: three settings of which two share an engine
        // give two groups, even when both engines have the same appId.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.engine == setting->engine; });
        if (it == groups.end())
            groups.append({setting->engine, {setting}});
        else
            it->settings.append(setting);
    }
    // By application id, then type; engines the same in both keep the
    // settings' order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.engine->appId != b.engine->appId)
            return a.engine->appId < b.engine->appId;
        return a.engine->type < b.engine->type;
    });
    QJsonArray engines;
    for (const Group& group : qAsConst(groups)) {
        const EngineConfig* engine = group.engine;
        QJsonArray languages;
        for (const Languages::LanguageSetting* setting : group.settings) {
            languages.append(QJsonObject{{QStringLiteral("desc"), setting->param->desc},
                                         {QStringLiteral("param"), setting->param->fullParam()}});
        }
        QJsonObject object{{QStringLiteral("appId"), engine->appId},
                           {QStringLiteral("desc"), engine->desc},
                           {QStringLiteral("lang"), languages},
                           {QStringLiteral("type"), int(engine->type)},
                           {QStringLiteral("url"), engine->getUrl(0)}};
        if (credentials) {
            object.insert(QStringLiteral("appKey"), engine->appKey);
            object.insert(QStringLiteral("appSecret"), engine->appSecret);
        }
        engines.append(object);
    }
    return QString::fromUtf8(QJsonDocument(engines).toJson(QJsonDocument::Compact));
}

void SpeedTestHelper::testProxies()
{
    const QString proxies = Configurations::instance().proxyList;
    if (proxies.isEmpty()) {
        QLOG_DEBUG() << "代理列表为空，无法进行代理服务器连接测试！";
        return;
    }
    const QVector<Languages::LanguageSetting*> settings =
        Languages::instance()->settingsOfCategory(Engines::ASR);
    // Two texts from the same settings: the tester gets the one with the keys, the log the one
    // without them.
    const QString description = engineDescription(settings, true);
    QLOG_DEBUG() << "jsonString:" << qUtf8Printable(engineDescription(settings, false));

    ProxyTestInterface* tester = loadedPlugin(&proxyTestLoader, "Kelvath", "the proxy times stay");
    if (!tester)
        return;
    tester->setEngineConfig(description);
    tester->setProxyList(proxies);
    // A repeated test would otherwise connect again and deliver each result more than once.
    connect(tester, &ProxyTestInterface::speedTestFinished, this, &SpeedTestHelper::onProxyTestFinished,
            Qt::UniqueConnection);
    tester->testProxySpeed();
}

void SpeedTestHelper::onProxyTestFinished(QMap<QString, qint64>& elaps)
{
    // Delivered by reference during the signal: keep a copy. No proxy is chosen
    // here; the user picks one on the web pages.
    proxyElapses = elaps;
}
