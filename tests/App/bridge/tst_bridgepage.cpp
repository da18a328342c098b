// A real page on QtWebEngine under Xvfb asks a route through CallBridge and
// gets its reply, in a web window, whose view is connected to CefProxy; a
// remote page in a view that hears everyone gets only the not-found answer.

#include "AppDirScope.h"
#include "LivePage.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/webview/LocalPages.h"
#include "form/webview/PageScripts.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/webengine/QCefContext.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

using namespace WebviewTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bridge</title>
<script>
  window.answers = [];
  function ask(request) {
    CallBridge.cefQuery({ request: request,
      onSuccess: function (r) { window.answers.push({ ok: true, text: r }); },
      onFailure: function (code, message) { window.answers.push({ ok: false, code: code, text: message }); } });
  }
</script></head><body></body></html>
)";

// Runs of the test/page handler, never reset. The count carries over from the first test to the
// second, so the two depend on their order.
int g_calls = 0;

} // namespace

class tst_BridgePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    // Its cache path and its local page folder both lie inside m_dir, so it has to be created
    // after that folder and dropped before it.
    std::unique_ptr<QCefContext> m_context;
    LoopbackHttpServer m_server;

    // The page's next answer, as {ok, code, text}.
    QVariantMap answer(QCefView& view, const QString& request)
    {
        // The array is emptied in the same script that sends the query, before ask() runs, so an
        // answer left from an earlier call cannot be taken for this one.
        eval(view,
             QStringLiteral("window.answers = []; ") + PageScripts::call(QStringLiteral("ask"), request));
        return firstOf(view, QStringLiteral("answers")).toMap();
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        IDistributor::instance()->registerRoute(
            "test/page", "",
            [](QList<QVariant>*, QMap<QString, QVariant>* params) {
                // The page gets the same text for a refused query as for an unknown route, so this
                // count is what shows whether the handler really ran.
                ++g_calls;
                return CefResult("test/page").setSuccess("你好", params->value("name").toString());
            },
            RouteKind::Query);
        // /assets/html is mapped to the page host below, so this file is what
        // LocalPages::hostUrl("common/index.html") addresses.
        m_dir->makeDir("/assets/html/common");
        QVERIFY(TestSupport::writeFile(m_dir->filePath("/assets/html/common/index.html"), kPage));
        QVERIFY(m_server.listen());
        HttpScriptedReply remote;
        remote.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        remote.body = kPage;
        m_server.setReply("/remote.html", remote);

        QCefConfig config;
        config.setCachePath(m_dir->filePath("/Cache/cef"));
        config.setBridgeObjectName("CallBridge");
        config.addCommandLineSwitch("disable-gpu");
        int argc = 0;
        m_context = std::make_unique<QCefContext>(qApp, argc, nullptr, &config);
        QVERIFY(m_context->addLocalFolderResource(m_dir->filePath("/assets/html"), LocalPages::pageHost()));
    }
    void cleanupTestCase()
    {
        // The context goes first because it uses the folder for its cache. The wait keeps events
        // running for a second before m_dir is dropped.
        m_context.reset();
        QTest::qWait(1000);
        m_dir.reset();
    }

    void localPageGetsTheRoutesReply()
    {
        WebWindow window(QString(), QString(), nullptr);
        QCefView& view = *window.webView();
        QVERIFY(load(view, LocalPages::hostUrl("common/index.html")));

        // The escapes are the UTF-8 bytes of 世界 and the plus is not turned into a blank, so the
        // handler sees name as "世界+1" and returns it as the data.
        const QString request = QStringLiteral("/test/page?name=%E4%B8%96%E7%95%8C+1");
        QVariantMap reply = answer(view, request);
        QCOMPARE(reply.value("ok").toBool(), true);
        // The handler names its result "test/page", but the page must read back its own request
        // text, with the leading slash and the query still in it.
        QCOMPARE(reply.value("text").toString().toUtf8(),
                 CefResult(request).setSuccess("你好", "世界+1").toJson().toUtf8());
        QCOMPARE(g_calls, 1);

        reply = answer(view, QStringLiteral("no/such/route"));
        QCOMPARE(reply.value("ok").toBool(), false);
        QCOMPARE(reply.value("code").toInt(), 1);
        QCOMPARE(reply.value("text").toString(), QStringLiteral("Method is not Found"));
    }

    void remotePageGetsNothingButNotFound()
    {
        // A plain view hears any page; CefProxy still serves only ours.
        QCefView view(QString(), nullptr);
        connect(&view, &QCefView::cefQueryRequest, CefProxy::instance(), &CefProxy::onQCefQueryProxy);
        QVERIFY(load(view, m_server.url("/remote.html")));
        // Discards what loading the page logged, so the count below covers this one query.
        TestSupport::takeLog();
        const QVariantMap reply = answer(view, QStringLiteral("test/page?name=x"));
        QCOMPARE(reply.value("ok").toBool(), false);
        QCOMPARE(reply.value("text").toString(), QStringLiteral("Method is not Found"));
        // Still the one call made by localPageGetsTheRoutesReply. Run on its own, this test would
        // find 0 here and fail.
        QCOMPARE(g_calls, 1);
        // The expected text stops before the port, so it matches whichever port the server listens
        // on.
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                         "query refused, not a local page: \"http://127.0.0.1"),
                 1);
    }
};

CORVANE_TEST_BROWSER_MAIN(tst_BridgePage)

#include "tst_bridgepage.moc"
