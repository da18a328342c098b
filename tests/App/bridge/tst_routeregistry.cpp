// The route registry and the reply record: what the program registers before
// main (found without naming any handler), lookups, duplicates, clearing, and
// the reply text byte for byte.

#include "LogCollector.h"
#include "TestMain.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// The tag is captured by value, so the handler can stay in the registry after this function
// returns. It becomes the message of the reply and so tells which registration answered.
RouteHandler answering(const QString& tag)
{
    return [tag](QList<QVariant>*, QMap<QString, QVariant>*) {
        return CefResult(tag).setSuccess(tag, QString());
    };
}

// Passes null for both arguments, so use it only with handlers made by answering(), which ignore
// them.
QString answerOf(const RouteEntry* entry)
{
    return entry ? entry->handler(nullptr, nullptr).message : QStringLiteral("(none)");
}

} // namespace

// The registry is one object for the whole process and is not reset between tests, so the order of
// the slots matters; Qt Test runs them as declared. everyProgramRouteIsAQuery() has to come before
// lookup() adds a Method route, keysOrderByKindThenName() needs that route, and
// clearEmptiesTheRegistry() removes everything.
class tst_RouteRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    // Registered by the handler globals of the program, which this test
    // never names: they survive linking.
    void programRoutesArePresent_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("description");
        QTest::newRow("status") << "device/checkDeStatus"
                                << "一键检测设备状态";
        QTest::newRow("product") << "device/productInfo"
                                 << "获取产品信息";
        QTest::newRow("dpi") << "device/mouse/dpiConfig"
                             << "获取灵敏度选项";
        QTest::newRow("setting") << "device/deviceSetting"
                                 << "获取当前设备的设置";
        QTest::newRow("set setting") << "device/setDeviceSetting"
                                     << "设置当前设备的设置";
        QTest::newRow("hardware") << "device/mouse/hardwareSetting"
                                  << "获取鼠标的硬件设置";
        QTest::newRow("set hardware") << "device/mouse/setHardwareSetting"
                                      << "设置鼠标的硬件设置";
        QTest::newRow("functions") << "device/mouse/setFunctions"
                                   << "灯光设置";
        QTest::newRow("serial") << "device/serialNum"
                                << "获取设备序列号";
    }
    void programRoutesArePresent()
    {
        QFETCH(QString, route);
        QFETCH(QString, description);
        const RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, route);
        QVERIFY(entry);
        QCOMPARE(entry->name, route);
        QCOMPARE(entry->description, description);
        QCOMPARE(entry->kind, int(RouteKind::Query));
        // Checks only that a handler is set and does not call it. The conversion to bool is
        // written out because std::function allows it only explicitly.
        QVERIFY(bool(entry->handler));
        // Kinds are separate name spaces, and no Method route exists.
        QVERIFY(!IDistributor::instance()->find(RouteKind::Method, route));
    }
    void everyProgramRouteIsAQuery()
    {
        const IDistributor::Routes& routes = IDistributor::instance()->routes();
        // Nine is the number of routes listed in programRoutesArePresent_data(). More are accepted
        // here, as long as they are queries.
        QVERIFY(routes.size() >= 9);
        for (auto it = routes.cbegin(); it != routes.cend(); ++it) {
            QCOMPARE(it.key().kind, int(RouteKind::Query));
            QCOMPARE(it.value()->name, it.key().name);
        }
        // The registration of globals wrote no duplicate line.
        QCOMPARE(countLines(takeLog(), "Method is duplicated"), 0);
    }

    void lookup_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        QTest::newRow("exact") << int(RouteKind::Query) << "test/Echo"
                               << "query";
        // Blanks at both ends are dropped before the search, while the one inside "test/ Echo"
        // below stays and makes another name.
        QTest::newRow("blanks around") << int(RouteKind::Query) << " \t test/Echo \n"
                                       << "query";
        QTest::newRow("other case") << int(RouteKind::Query) << "test/echo"
                                    << "(none)";
        QTest::newRow("method kind") << int(RouteKind::Method) << "test/Echo"
                                     << "method";
        QTest::newRow("blank inside") << int(RouteKind::Query) << "test/ Echo"
                                      << "(none)";
        QTest::newRow("leading slash") << int(RouteKind::Query) << "/test/Echo"
                                       << "(none)";
        QTest::newRow("empty") << int(RouteKind::Query) << ""
                               << "(none)";
        // find() takes the kind as a plain number, so a value with no registered routes is
        // possible and gives null, not some route of another kind.
        QTest::newRow("unknown kind") << 2 << "test/Echo"
                                      << "(none)";
    }
    void lookup()
    {
        // lookup() runs once for each row but may register only once; a repeat would count as a
        // duplicate. The first name has blanks around it, so finding "test/Echo" also shows that
        // registerRoute() trims names.
        static bool registered = false;
        if (!registered) {
            IDistributor::instance()->registerRoute(" test/Echo ", "q", answering("query"), RouteKind::Query);
            IDistributor::instance()->registerRoute("test/Echo", "m", answering("method"), RouteKind::Method);
            registered = true;
        }
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QCOMPARE(answerOf(IDistributor::instance()->find(kind, name)), answer);
    }

    void keysOrderByKindThenName()
    {
        const IDistributor::Routes& routes = IDistributor::instance()->routes();
        QVERIFY(!routes.isEmpty());
        // Method sorts before Query, whatever the names are. This relies on the Method route that
        // lookup() has left in the registry.
        QCOMPARE(routes.firstKey().kind, int(RouteKind::Method));
        QList<RouteKey> keys = routes.keys();
        for (int i = 1; i < keys.size(); ++i)
            QVERIFY(keys[i - 1] < keys[i]);
        // Upper case sorts before lower case: UTF-16 order, no folding.
        QVERIFY((RouteKey{RouteKind::Query, "B"} < RouteKey{RouteKind::Query, "a"}));
        // The same name under two kinds makes two different keys, which is why lookup() can
        // register "test/Echo" twice.
        QVERIFY(!(RouteKey{RouteKind::Query, "a"} == RouteKey{RouteKind::Method, "a"}));
    }

    void duplicateKeepsTheFirst_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("same name") << "test/dup";
        // Names are trimmed before they are compared, so this one is a duplicate of "test/dup" as
        // well.
        QTest::newRow("blanks around") << "  test/dup\t";
    }
    void duplicateKeepsTheFirst()
    {
        QFETCH(QString, second);
        IDistributor* routes = IDistributor::instance();
        // The first row registers the route and later rows find it, so each row also works when
        // run alone.
        if (!routes->find(RouteKind::Query, "test/dup"))
            routes->registerRoute("test/dup", "first", answering("first"), RouteKind::Query);
        // Empties the log, so that log.first() below is the line written by the second
        // registration.
        takeLog();
        const int before = routes->routes().size();
        routes->registerRoute(second, "second", answering("second"), RouteKind::Query);
        QCOMPARE(routes->routes().size(), before);
        const RouteEntry* entry = routes->find(RouteKind::Query, "test/dup");
        QCOMPARE(entry->description, QStringLiteral("first"));
        QCOMPARE(answerOf(entry), QStringLiteral("first"));
        const QStringList log = takeLog();
        // The line carries the trimmed name in both rows. It is logged as FATAL, yet the program
        // goes on and the first entry stays in place.
        QCOMPARE(countLines(log, "Method is duplicated - test/dup"), 1);
        QVERIFY(log.first().contains("FATAL"));
        QVERIFY(log.first().contains("IDistributor"));
    }

    // The expected texts fix the whole format: keys in alphabetical order, no blanks between them,
    // and data as a string, not as nested JSON. Data of {} therefore appears as "{}" in quotes,
    // and quotes inside data are escaped once more.
    void reply_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QByteArray>("json");
        // The code -1 tells reply() to leave the record as constructed, so this row checks the
        // defaults.
        QTest::newRow("untouched")
            << -1 << "device/serialNum" << QString() << QString()
            << QByteArray(R"({"code":-1,"data":"","message":"未知","request":"device/serialNum"})");
        QTest::newRow("status")
            << 0 << "device/checkStatus"
            << "获取成功"
            << "{}"
            << QByteArray(R"({"code":0,"data":"{}","message":"获取成功","request":"device/checkStatus"})");
        // Written without raw strings: moc misreads \" inside them.
        QTest::newRow("quotes and Chinese in data")
            << 1 << "r"
            << "失败 \"x\""
            << "{\"name\":\"鼠标 \\\"A\\\"\\n\"}"
            << QByteArray("{\"code\":1,\"data\":\"{\\\"name\\\":\\\"鼠标 \\\\\\\"A\\\\\\\"\\\\n\\\"}\","
                          "\"message\":\"失败 \\\"x\\\"\",\"request\":\"r\"}");
        QTest::newRow("control and backslash")
            << 7 << "a\\b"
            << "\t"
            << "\x01" << QByteArray(R"({"code":7,"data":"\u0001","message":"\t","request":"a\\b"})");
    }
    void reply()
    {
        QFETCH(int, code);
        QFETCH(QString, request);
        QFETCH(QString, message);
        QFETCH(QString, data);
        QFETCH(QByteArray, json);
        CefResult result(request);
        if (code != -1)
            result.setError(code, message, data);
        QCOMPARE(result.toJson().toUtf8(), json);
    }
    void settersReturnTheRecord()
    {
        CefResult result("r");
        CefResult copy = result.setSuccess("ok", "[1]");
        QCOMPARE(copy.code, 0);
        QCOMPARE(copy.message, QStringLiteral("ok"));
        QCOMPARE(copy.data, QStringLiteral("[1]"));
        // Comparing addresses shows that setError() returns the record itself and not a copy, so a
        // handler can set and return it in one expression.
        QCOMPARE(&result.setError(0, "also ok", "{}"), &result);
        QCOMPARE(result.message, QStringLiteral("also ok"));
        const CefResult fresh;
        QCOMPARE(fresh.request, QString());
        QCOMPARE(fresh.message, QStringLiteral("未知"));
    }

    // Last: the program's routes go too.
    void clearEmptiesTheRegistry()
    {
        IDistributor* routes = IDistributor::instance();
        // Shows that the route was there before, so that its absence after clear() means
        // something. The program's routes were registered before main and do not come back by
        // themselves, so a test that needs them must stand above this one.
        QVERIFY(routes->find(RouteKind::Query, "device/productInfo"));
        routes->clear();
        QVERIFY(routes->routes().isEmpty());
        QVERIFY(!routes->find(RouteKind::Query, "device/productInfo"));
        QVERIFY(!routes->find(RouteKind::Query, "test/Echo"));
        QVERIFY(!routes->find(RouteKind::Method, "test/Echo"));
        // Registering again works after a clear.
        routes->registerRoute("test/again", "", answering("again"), RouteKind::Query);
        QCOMPARE(answerOf(routes->find(RouteKind::Query, "test/again")), QStringLiteral("again"));
        // Leaves the registry empty, without the handler registered just above.
        routes->clear();
    }
};

CORVANE_TEST_MAIN(tst_RouteRegistry)
#include "tst_routeregistry.moc"
