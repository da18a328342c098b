// The page query entry on the recording browser backend: how a request is
// taken apart and answered, unknown routes, throwing handlers, which pages
// may ask at all, and method calls.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/webview/LocalPages.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// The parameters it got, as a sorted JSON object in its data.
CefResult echo(QList<QVariant>* arguments, QMap<QString, QVariant>* params)
{
    // This name is neither the route's nor any request's. The expected answers carry the page's
    // request text, so they match only if the proxy replaces the name set here.
    CefResult result(QStringLiteral("test/echoName"));
    // A Query handler is given the parameter map and no argument list. Anything else answers with
    // code 9, which no test row expects.
    if (arguments || !params)
        return result.setError(9, QStringLiteral("wrong pointers"), QString());
    // QJsonObject keeps its keys sorted, so the answer does not depend on the order in the
    // request: k=1&k=2&j=0&k=3 gives {"j":"0","k":"3"}.
    const QJsonObject object = QJsonObject::fromVariantMap(*params);
    return result.setSuccess(QStringLiteral("好"),
                             QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Builds the expected answer with CefResult itself, so comparing the text checks request, code,
// message and data at once. setError also serves for successful answers, with code 0.
QByteArray answerText(const QString& request, int code, const QString& message, const QString& data)
{
    CefResult result(request);
    result.setError(code, message, data);
    return result.toJson().toUtf8();
}

// The argument lists that the test/method handler received, one entry per call. init() clears it,
// so each test counts from zero.
QList<QVariantList> g_methodCalls;
// init() does not reset this one, and the throwing row of requests() raises it too, so a test that
// reads it has to set it to 0 first.
int g_throwingCalls = 0;

// Called once at the start and again by clearedRegistryAnswersNotFound, which empties the registry
// that the whole program shares.
void registerTestRoutes()
{
    IDistributor* routes = IDistributor::instance();
    routes->registerRoute("test/echo", "echo", echo, RouteKind::Query);
    routes->registerRoute(
        "test/throws", "throws",
        [](QList<QVariant>*, QMap<QString, QVariant>*) -> CefResult {
            // Counted before the throw, so the number proves that the handler was entered and not
            // called a second time after failing.
            ++g_throwingCalls;
            throw std::runtime_error("handler failed");
        },
        RouteKind::Query);
    // The name is known but there is nothing to call. The proxy has to treat it like an unknown
    // route instead of invoking an empty function.
    routes->registerRoute("test/empty", "no handler", RouteHandler(), RouteKind::Query);
    routes->registerRoute(
        "test/method", "method",
        [](QList<QVariant>* arguments, QMap<QString, QVariant>* params) {
            // A Method handler gets the argument list and no map, the reverse of a Query handler.
            // With other pointers it records "wrong", which fails the comparison in methodCalls().
            g_methodCalls << (arguments && !params ? *arguments : QVariantList{"wrong"});
            return CefResult();
        },
        RouteKind::Method);
}

} // namespace

// Each test gets a new view wired to the one CefProxy. The fake backend raises the query or method
// signal as a page would, the proxy handles it, and the answer is read back from the same backend.
class tst_CefProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    std::unique_ptr<QCefView> m_view;

    FakeCefBackend* fake() const { return FakeCefBackend::of(m_view.get()); }

    // The page's query and the one answer it got.
    QCefQuery ask(const QString& request, const QString& frameUrl = QString())
    {
        // The answer must be there when raiseQuery returns, and there must be exactly one: with 2
        // recorded before, 3 are expected after. No answer or a double one gives a default
        // QCefQuery instead of a recorded answer.
        const int before = fake()->answers().size();
        const qint64 id = fake()->raiseQuery(request, frameUrl);
        if (id == 0 || fake()->answers().size() != before + 1)
            return QCefQuery();
        return fake()->answers().last();
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        registerTestRoutes();
        TestSupport::installLogCollector(QsLogging::TraceLevel);
    }
    void init()
    {
        // A plain view hears every page: the proxy alone decides.
        m_view = std::make_unique<QCefView>(QString(), nullptr);
        connect(m_view.get(), &QCefView::cefQueryRequest, CefProxy::instance(), &CefProxy::onQCefQueryProxy);
        connect(m_view.get(), &QCefView::invokeMethod, CefProxy::instance(), &CefProxy::onMethodProxy);
        // Starts every test on a local page, so its queries are served. Tests about other origins
        // set their own address over this one.
        fake()->setUrl(LocalPages::hostUrl(QStringLiteral("common/index.html")));
        g_methodCalls.clear();
        takeLog();
    }
    void cleanup() { m_view.reset(); }

    // "success" is the query's result flag, not the handler's outcome: it is true as soon as a
    // route was found and answered. The throwing handler therefore has success true together with
    // code -1.
    void requests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("code");

        const auto found = [](const QString& request, const QString& data) {
            return answerText(request, 0, QStringLiteral("好"), data);
        };
        // Refusals reach the page as bare text, not as the JSON that found routes return.
        const QByteArray notFound("Method is not Found");
        QTest::newRow("plain") << "test/echo" << true << found("test/echo", "{}") << 0;
        // One leading slash is dropped to find the route, yet the answer's request text keeps it.
        QTest::newRow("one leading slash")
            << "/test/echo?a=1" << true << found("/test/echo?a=1", R"({"a":"1"})") << 0;
        // Only one slash is taken off, which leaves "/test/echo", and no route has that name.
        QTest::newRow("two leading slashes") << "//test/echo" << false << notFound << 1;
        QTest::newRow("ends in ?") << "test/echo?" << true << found("test/echo?", "{}") << 0;
        QTest::newRow("last repeat wins") << "test/echo?k=1&k=2&j=0&k=3" << true
                                          << found("test/echo?k=1&k=2&j=0&k=3", R"({"j":"0","k":"3"})") << 0;
        // A key without "=" and a key with nothing after it both arrive as an empty string, so a
        // handler cannot tell them apart.
        QTest::newRow("no = and no value")
            << "test/echo?flag&empty=" << true << found("test/echo?flag&empty=", R"({"empty":"","flag":""})")
            << 0;
        // %20 becomes a blank and the other escapes become 中文, but "+" is not read as a blank. The
        // request text in the answer stays undecoded.
        QTest::newRow("plus stays, escapes decode")
            << "test/echo?q=a+b%20c&w=%E4%B8%AD%E6%96%87" << true
            << found("test/echo?q=a+b%20c&w=%E4%B8%AD%E6%96%87", R"({"q":"a+b c","w":"中文"})") << 0;
        // Only the first "=" separates key and value, so the value here is "x=y".
        QTest::newRow("value with =")
            << "test/echo?e=x=y" << true << found("test/echo?e=x=y", R"({"e":"x=y"})") << 0;
        // The parameters end at the second "?": a=1 is read, while b=2 and c=3 are lost without an
        // error.
        QTest::newRow("second ? cuts")
            << "test/echo?a=1?b=2&c=3" << true << found("test/echo?a=1?b=2&c=3", R"({"a":"1"})") << 0;
        QTest::newRow("blanks around the route")
            << " test/echo ?a=1" << true << found(" test/echo ?a=1", R"({"a":"1"})") << 0;
        // Without its slash this request is empty, so it gets the same answer as the empty one
        // below. "?a=1" and blanks are not empty requests, only their route name is, so they get
        // the not-found text.
        QTest::newRow("only a slash") << "/" << false << QByteArray("没有有效的Request") << 1;
        QTest::newRow("empty") << "" << false << QByteArray("没有有效的Request") << 1;
        QTest::newRow("empty route") << "?a=1" << false << notFound << 1;
        QTest::newRow("blank route") << "   " << false << notFound << 1;
        QTest::newRow("other case") << "test/Echo" << false << notFound << 1;
        QTest::newRow("unknown") << "no/such/route?x=1" << false << notFound << 1;
        QTest::newRow("registered without handler") << "test/empty" << false << notFound << 1;
        // Query and Method routes are looked up apart: a page cannot reach a Method handler
        // through a query.
        QTest::newRow("a Method route") << "test/method" << false << notFound << 1;
        QTest::newRow("throwing handler")
            << "/test/throws?x=1" << true << answerText("/test/throws?x=1", -1, "未知", QString()) << -1;
    }
    void requests()
    {
        QFETCH(QString, request);
        QFETCH(bool, success);
        QFETCH(QByteArray, response);
        QFETCH(int, code);
        const QCefQuery answer = ask(request);
        QCOMPARE(answer.request(), request);
        QCOMPARE(answer.result(), success);
        QCOMPARE(answer.response().toUtf8(), response);
        QCOMPARE(answer.error(), code);
    }

    // The route's own name stays for REST clients; the page sees its request.
    void pageSeesItsOwnRequestText()
    {
        // This route comes from the application and not from registerTestRoutes(), so the test
        // needs the application's own registrations still in place.
        const QCefQuery answer = ask(QStringLiteral("/device/checkDeStatus?x=1"));
        QVERIFY(answer.result());
        const QJsonObject reply = QJsonDocument::fromJson(answer.response().toUtf8()).object();
        QCOMPARE(reply.value("request").toString(), QStringLiteral("/device/checkDeStatus?x=1"));
    }

    void unknownRouteIsLoggedAndCounted()
    {
        ask(QStringLiteral("no/such?x=1"));
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "Method is not Found"), 2); // the error line, then the statistics event
        QVERIFY(log.filter("Method is not Found").first().contains("ERROR"));
        QVERIFY(log.filter("no/such?x=1").size() >= 1);
    }

    void throwingHandlerIsReported()
    {
        g_throwingCalls = 0;
        ask(QStringLiteral("test/throws"));
        QCOMPARE(g_throwingCalls, 1);
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "Exception Happen!!") >= 1, true);
        QVERIFY(log.filter("Exception Happen!!").first().contains("FATAL"));
    }

    // "origin" is the text that the warning for a refused page must contain. Served rows leave it
    // empty because they expect no warning.
    void pagesThatMayAsk_data()
    {
        QTest::addColumn<QString>("frameUrl");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("origin");
        const QString folder = LocalPages::pageFolder();
        QTest::newRow("page host") << LocalPages::hostUrl("device/index.html#/x") << true << "";
        QTest::newRow("page folder file")
            << QUrl::fromLocalFile(folder + "/a/b.html").toString() << true << "";
        // The address still begins with the page folder's text, so a plain prefix comparison would
        // serve it. It is refused only when ".." is taken into account.
        QTest::newRow("file outside the folder")
            << QUrl::fromLocalFile(folder + "/../secret.html").toString() << false << "file://";
        QTest::newRow("remote page") << "https://ai.example.com/chat?token=s3cret" << false
                                     << "https://ai.example.com";
        QTest::newRow("look-alike host")
            << "corvane://pages.example.com/index.html" << false << "corvane://pages.example.com";
        QTest::newRow("local web server, not in use")
            << "http://127.0.0.1:6001/index.html" << false << "http://127.0.0.1:6001";
        QTest::newRow("no address") << "" << false << "(no address)";
    }
    void pagesThatMayAsk()
    {
        QFETCH(QString, frameUrl);
        QFETCH(bool, served);
        QFETCH(QString, origin);
        // The view's address and the query's frame address are set alike, so the rows do not show
        // which of the two decides.
        fake()->setUrl(frameUrl);
        // A route that answers whoever asks would show a refusal as an answer.
        const QCefQuery answer = ask(QStringLiteral("test/echo?a=1"), frameUrl);
        QCOMPARE(answer.result(), served);
        const QStringList log = takeLog();
        if (served) {
            QCOMPARE(answer.error(), 0);
            QCOMPARE(countLines(log, "not a local page"), 0);
        } else {
            // Text and code are those of an unknown route, so a refused page does not learn that
            // test/echo exists. The reason is found only in the log.
            QCOMPARE(answer.response(), QStringLiteral("Method is not Found"));
            QCOMPARE(answer.error(), 1);
            const QStringList warnings = log.filter("not a local page");
            QCOMPARE(warnings.size(), 1);
            QVERIFY(warnings.first().contains("WARN"));
            QVERIFY2(warnings.first().contains(origin), qPrintable(warnings.first()));
            // The origin only: no path or query of the page reaches the log.
            QVERIFY(!warnings.first().contains("s3cret"));
            QVERIFY(!warnings.first().contains("secret.html"));
        }
    }

    void localWebServerPagesWhileInUse()
    {
        Configurations::instance().useWebServer = true;
        Configurations::instance().webServerPort = 6001;
        const QString page = QStringLiteral("http://localhost:6001/index.html");
        fake()->setUrl(page);
        QVERIFY(ask(QStringLiteral("test/echo"), page).result());
        // The same page is refused at once, so the setting is consulted for each query and not
        // remembered from the first. It also has to go back to false because the configuration
        // outlives this test.
        Configurations::instance().useWebServer = false;
        QVERIFY(!ask(QStringLiteral("test/echo"), page).result());
    }

    void methodCalls()
    {
        fake()->raiseMethod(QStringLiteral("test/method"), {1, QStringLiteral("two")});
        QCOMPARE(g_methodCalls.size(), 1);
        QCOMPARE(g_methodCalls.first(), (QVariantList{1, QStringLiteral("two")}));
        QStringList log = takeLog();
        // Each argument is logged as index, type and value with nothing after it. "Value:1" of the
        // first argument is followed directly by index 1 of the second, which reads "Value:11";
        // the JSON heading joins on to "two" the same way.
        QCOMPARE(countLines(log, "Method: test/method Arguments:0 Type:int, Value:11 Type:QString, Value:two"
                                 "Arguments List in JSON format:[1,\"two\"]"),
                 1);

        fake()->raiseMethod(QStringLiteral("nothing/here"), {});
        log = takeLog();
        QCOMPARE(countLines(log, "Method is not Found"), 2);

        // A remote page's calls go nowhere, not even to the not-found report.
        fake()->setUrl(QStringLiteral("https://ai.example.com/chat"));
        fake()->raiseMethod(QStringLiteral("test/method"), {3});
        // Still the one call from the local page: the remote page's argument 3 never reached the
        // handler.
        QCOMPARE(g_methodCalls.size(), 1);
        log = takeLog();
        QCOMPARE(countLines(log, "Method is not Found"), 0);
        QCOMPARE(countLines(log, "method call dropped, not a local page: \"https://ai.example.com\""), 1);
    }

    void queryFromSomethingElseThanAViewIsIgnored()
    {
        const QCefQuery query(77, QStringLiteral("test/echo"), LocalPages::hostUrl("index.html"));
        // Calls the slot directly instead of through a view's signal, so there is no view to send
        // an answer to. The query must stay unanswered, and the answer must not land in the test's
        // own view either.
        CefProxy::instance()->onQCefQueryProxy(1, 0, query);
        QCOMPARE(query.response(), QString());
        QVERIFY(fake()->answers().isEmpty());
    }

    void clearedRegistryAnswersNotFound()
    {
        // Shows that the route works beforehand, so the refusal after clear() can only come from
        // the emptied registry.
        QVERIFY(ask(QStringLiteral("test/echo")).result());
        IDistributor::instance()->clear();
        const QCefQuery answer = ask(QStringLiteral("test/echo"));
        QVERIFY(!answer.result());
        QCOMPARE(answer.error(), 1);
        // Only the test's routes come back. Tests that use an application route, as
        // pageSeesItsOwnRequestText does, have to run before this one.
        registerTestRoutes();
    }
};

CORVANE_TEST_GUI_MAIN(tst_CefProxy)
#include "tst_cefproxy.moc"
