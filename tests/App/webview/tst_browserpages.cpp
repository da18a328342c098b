// Real pages on QtWebEngine under Xvfb: the bridge object answering a local
// page and refusing a remote one, page functions with awkward text, the device
// token in local storage, draggable areas, load errors, new-browser requests
// and the browser's own downloads.

#include "AppDirScope.h"
#include "LivePage.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"
#include "WebviewTestUtil.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/DownloadManager.h"
#include "form/webview/LocalPages.h"
#include "form/webview/SaveFileQuestion.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/webengine/QCefContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

using namespace WebviewTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

// Each part can break a script if pasted in unescaped: quotes and backslashes end or alter a
// string literal, line breaks and U+2028 can cut it off, the closing script tag ends a script
// block, and ${x} with a backtick matters in a template literal. The tests compare the whole text
// as it comes back from the page.
const QString kTricky = QStringLiteral("it's \"q\" \\ back\\slash\nline\r\nCR \u2028 中文 </script> ${x} `");

// The same script on the local and the remote page: answers, events and
// languages land in arrays the test reads back.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>page</title>
<style>
  body { margin: 0 }
  #bar { -webkit-app-region: drag; position: absolute; left: 0; top: 0; width: 200px; height: 40px }
  #btn { -webkit-app-region: no-drag; position: absolute; left: 150px; top: 0; width: 50px; height: 40px }
</style>
<script>
  window.langs = [];
  window.events = [];
  window.answers = [];
  window.keys = [];
  document.addEventListener('keydown', function (e) { window.keys.push(e.key); });
  function setLang(code) { window.langs.push(code); }
  window.TamselAI = { $emit: function (name, text) { window.events.push([name, text]); } };
  window.SEBR = { setMessage: function (m) { window.events.push(['SEBR', m.message, m.isSend]); } };
  function ask(request) {
    CallBridge.cefQuery({ request: request,
      onSuccess: function (r) { window.answers.push('ok:' + r); },
      onFailure: function (code, message) { window.answers.push('fail:' + code + ':' + message); } });
  }
</script></head>
<body><div id="bar"></div><div id="btn"></div><a id="dl" href="DOWNLOAD">file</a></body></html>
)";

} // namespace

// Counts the presses on the page that reach the view itself.
class PressCountingView : public CefViewWidget
{
public:
    using CefViewWidget::CefViewWidget;
    // Positions in the view's own coordinates, in the order the presses arrived.
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Recorded before the base handler runs, so a press counts whatever the base class then
        // does with it.
        presses << event->pos();
        CefViewWidget::mousePressEvent(event);
    }
};

// One browser context and one loopback server serve all tests, while each test builds its own view
// or window. The local and the remote page have the same markup, so a difference in behaviour
// comes from where the page was loaded.
class tst_BrowserPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    // Declared after m_dir, so it is also destroyed before the folder that holds its cache when
    // the members go in reverse order.
    std::unique_ptr<QCefContext> m_context;
    LoopbackHttpServer m_server;

    QString page(const QString& downloadUrl = QString()) const
    {
        // The replacement is case-sensitive and hits only the link's href, the one place where the
        // markup has the word in capitals. Without an argument the href is left empty.
        return QString::fromUtf8(kPage).replace("DOWNLOAD", downloadUrl);
    }

private slots:
    void initTestCase()
    {
        // The scope has to exist first, because the page file, the resource folder and the cache
        // path below are all built from it.
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        m_dir->makeDir("/assets/html/common");
        QVERIFY(TestSupport::writeFile(m_dir->filePath("/assets/html/common/index.html"), page().toUtf8()));
        QVERIFY(m_server.listen());
        HttpScriptedReply remote;
        remote.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        // The same body as the local page, so that the refusal test differs from the local one by
        // origin and not by content.
        remote.body = page().toUtf8();
        m_server.setReply("/remote.html", remote);

        QCefConfig config;
        config.setCachePath(m_dir->filePath("/Cache/cef"));
        // Must match the object name that ask() in the page's script uses, or no query leaves the
        // page.
        config.setBridgeObjectName("CallBridge");
        config.addCommandLineSwitch("disable-gpu");
        config.addCommandLineSwitchWithValue("lang", "zh-CN");
        // The context gets an empty command line, so the test's own arguments do not mix with the
        // switches set above.
        int argc = 0;
        m_context = std::make_unique<QCefContext>(qApp, argc, nullptr, &config);
        QVERIFY(m_context->addLocalFolderResource(m_dir->filePath("/assets/html"), LocalPages::pageHost()));
        // A web address is not accepted as the host of a local folder, so the call has to return
        // false.
        QVERIFY(!m_context->addLocalFolderResource(m_dir->path(), "https://pages.example"));
    }
    void cleanupTestCase()
    {
        m_context.reset();
        // The browser writes its last state files a moment after the profile went.
        QTest::qWait(1000);
        // Comes last, because the cache folder lies inside this one and has to exist while those
        // files are written.
        m_dir.reset();
    }
    // The answers set by the tests capture local variables by reference. Clearing them here, which
    // also happens after a failed check, keeps a later test from calling into variables that are
    // gone.
    void cleanup() { SaveFileQuestion::setAnswerForTesting(nullptr); }

    void localPageGetsItsAnswer()
    {
        CefViewWidget view(QString(), nullptr, nullptr);
        QString frame;
        int asked = 0;
        connect(&view, &QCefView::cefQueryRequest, this, [&](int, qint64, const QCefQuery& query) {
            ++asked;
            frame = query.frameUrl();
            // The answer is set before the query is copied into the timer's lambda, so the delayed
            // reply carries it too.
            query.setResponseResult(true, "pong:" + query.request(), 0);
            // An answer given after the query's call has returned comes the other way.
            if (query.request().startsWith("later"))
                QTimer::singleShot(10, &view, [&view, query] { view.responseQCefQuery(query); });
            else
                view.responseQCefQuery(query);
        });
        QSignalSpy methods(&view, &QCefView::invokeMethod);
        QVERIFY(load(view, LocalPages::hostUrl("common/index.html")));
        QCOMPARE(view.url(), QStringLiteral("corvane://pages/common/index.html"));

        // The percent-encoded part has to come back as written: the request is passed on as plain
        // text and not decoded like an address.
        eval(view, "ask('app/ping?x=1&y=%E4%B8%AD')");
        QCOMPARE(firstOf(view, "answers").toString(), QStringLiteral("ok:pong:app/ping?x=1&y=%E4%B8%AD"));
        QCOMPARE(frame, QStringLiteral("corvane://pages/common/index.html"));
        // The second request has a leading and a trailing space and a double one inside, and all
        // of them have to survive the way there and back.
        eval(view, "ask('later/one'); ask(' now/two  words ')");
        // The two answers may arrive in either order, as one is sent at once and the other 10 ms
        // later. Sorting fixes the order, with the space before "now" ranking ahead of the "l" of
        // "later", and slice(1) drops the earlier ping answer.
        QTRY_COMPARE(eval(view, "window.answers.slice(1).sort().join('|')").toString(),
                     QStringLiteral("ok:pong: now/two  words |ok:pong:later/one"));
        // A call the page's script forges outside the bridge's own form goes nowhere.
        eval(view, "document.dispatchEvent(new CustomEvent('corvane-bridge-call', { detail: 'q1x app/ping' }));"
                   "document.dispatchEvent(new CustomEvent('corvane-bridge-call', { detail: '{\"kind\":\"query\"}' }))");
        // A real query sent after the forged calls serves as a marker: once its answer is the
        // fourth, the forged ones had their chance, and asked must be 4 for ping, later, now and
        // last.
        eval(view, "ask('last')");
        QTRY_COMPARE(eval(view, "window.answers.length").toInt(), 4);
        QCOMPARE(asked, 4);

        eval(view, "CallBridge.invokeMethod('hello', 1, 'two', {a: [3]})");
        // The signal may already have come while eval() was waiting for its own value. wait() sees
        // only new signals, so it then runs to its timeout and the size check decides.
        QVERIFY(methods.wait(5000) || methods.size() == 1);
        QCOMPARE(methods[0][2].toString(), QStringLiteral("hello"));
        // Comparing compact JSON checks nesting and types in one go: 1 has to stay a number, "two"
        // a string and the inner object an object.
        QCOMPARE(
            QJsonDocument(QJsonArray::fromVariantList(methods[0][3].toList())).toJson(QJsonDocument::Compact),
            QByteArray(R"([1,"two",{"a":[3]}])"));

        // The page cannot replace the bridge or reach the channel behind it.
        QCOMPARE(eval(view, "typeof qt").toString(), QStringLiteral("undefined"));
        // The assignment may throw or be ignored silently; the catch covers the first case, and
        // the next check shows that the bridge is still whole in both.
        eval(view, "try { window.CallBridge = null; } catch (e) {}");
        QCOMPARE(eval(view, "typeof CallBridge.cefQuery").toString(), QStringLiteral("function"));
    }

    // One refusal, the bridge's: its failure answer, and a log line that
    // names the page's origin only.
    void remotePageIsRefused()
    {
        WebWindow window(QString(), QString(), nullptr);
        QCefView& view = *window.webView();
        QSignalSpy queries(&view, &QCefView::cefQueryRequest);
        const QString address = m_server.url("/remote.html?token=s3cret");
        QVERIFY(load(view, address));
        // Drops what the loading logged, so that the counts below cover the refusal alone.
        TestSupport::takeLog();
        eval(view, "ask('app/getSetting')");
        QCOMPARE(firstOf(view, "answers").toString(), QStringLiteral("fail:1:Method is not Found"));
        // The query did reach the view's signal. Nothing in this test answers it, so the failure
        // text above comes from the program's own handling.
        QCOMPARE(queries.size(), 1);
        const QStringList log = TestSupport::takeLog();
        const QString origin = QUrl(address).adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        QCOMPARE(TestSupport::countLines(log, "query refused, not a local page: \"" + origin + "\""), 1);
        QCOMPARE(TestSupport::countLines(log, "s3cret"), 0);
        QCOMPARE(TestSupport::countLines(log, "remote.html"), 0);
    }

    void pageFunctionsCarryAwkwardText()
    {
        WebWindow window(QString(), "WebJs,CustomJs", nullptr);
        WebviewWidget& view = *window.webView();
        // The spy has to exist before loadUrl(), or a quick load end could be missed. The load()
        // helper does not fit here because the window does the loading.
        QSignalSpy ended(&view, &QCefView::loadEnd);
        window.loadUrl(LocalPages::hostUrl("common/index.html"));
        QVERIFY(ended.wait(20000));
        view.setLang(kTricky);
        QVERIFY(window.typeWebJs(kTricky));
        // Appending alone sends nothing to the page: append and send together account for one
        // event, and typeWebJs() for the other of the two counted below.
        QVERIFY(window.appendCustomJsMessage(kTricky));
        QVERIFY(window.sendCustomJsMessage());
        // The test's own call has to be the first entry; the one the window makes after the load
        // comes later and is counted at the end.
        QCOMPARE(firstOf(view, "langs").toString(), kTricky);
        QTRY_COMPARE(eval(view, "window.events.length").toInt(), 2);
        const QVariantList events = eval(view, "window.events").toList();
        QCOMPARE(events[0].toList(), (QVariantList{"user-message-input", kTricky}));
        QCOMPARE(events[1].toList(), (QVariantList{"SEBR", kTricky, true}));
        // After each load the window sets the UI language too.
        QTRY_COMPARE(eval(view, "window.langs.length").toInt(), 2);
    }

    void tokenOnlyInLocalStorageOfLocalPages()
    {
        DeviceContext device;
        // The quote in the token shows that the value is escaped on its way into the script.
        device.loginToken = "tk-'1";
        WebviewWidget local(QString(), nullptr, nullptr);
        QVERIFY(load(local, LocalPages::hostUrl("common/index.html")));
        local.setToken(&device);
        QTRY_COMPARE(eval(local, "localStorage.getItem('QUILLET_TOKEN')").toString(),
                     QStringLiteral("tk-'1"));

        WebviewWidget remote(QString(), nullptr, nullptr);
        QVERIFY(load(remote, m_server.url("/remote.html")));
        remote.setToken(&device);
        // Nothing signals that a token was held back, so the test gives a wrong write time to
        // happen before it looks.
        QTest::qWait(200);
        // getItem() gives null for a key that was never set, and that arrives here as a null
        // QVariant.
        QVERIFY(eval(remote, "localStorage.getItem('QUILLET_TOKEN')").isNull());
    }

    void draggableAreas()
    {
        QWidget window;
        window.resize(400, 300);
        CefViewWidget view(QString(), nullptr, &window);
        view.resize(400, 300);
        QSignalSpy regions(&view, &QCefView::draggableRegionChanged);
        window.show();
        QVERIFY(load(view, LocalPages::hostUrl("common/index.html")));
        // The regions may arrive after the load has ended, so the area is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!view.draggableArea().isEmpty(), 10000);
        // The bar covers x from 0 to 200 and the no-drag button takes 150 to 200 out of it, both
        // 40 high, which leaves 150 by 40.
        QCOMPARE(view.draggableArea(), QRegion(0, 0, 150, 40));
        QCOMPARE(view.nativeWindow(), window.windowHandle());
    }

    void pageInputPassesTheView()
    {
        QWidget window;
        window.resize(400, 300);
        PressCountingView view(QString(), nullptr, &window);
        view.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(load(view, LocalPages::hostUrl("common/index.html")));
        QWidget* input = nullptr;
        // The widget that takes the page's input sits two focus proxies below the view and may not
        // exist right after the load, hence the polling. The extra parentheses let the assignment
        // serve as the condition.
        QTRY_VERIFY((input = view.focusProxy() ? view.focusProxy()->focusProxy() : nullptr));
        view.setFocus();
        QTest::keyClick(input, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        // A plain key after the chord is the marker: once the page has seen q, a P that got
        // through would be in the list before it. The comma in the check demands that some key
        // came earlier, which the chord's modifiers provide.
        QTest::keyClick(input, Qt::Key_Q);
        // The modifiers go through; the letter of the chord does not.
        QTRY_VERIFY(eval(view, "window.keys.join(',')").toString().endsWith(",q"));
        // Split into whole names, so that the search for P compares entries and not letters inside
        // names. Case is ignored because Shift is held during the chord.
        const QStringList keys = eval(view, "window.keys.join(',')").toString().split(',');
        QVERIFY(!keys.contains("P", Qt::CaseInsensitive));

        // Presses on the page reach the view's handler, which moves the window
        // from a draggable area.
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
        QTRY_COMPARE(view.presses, QList<QPoint>{QPoint(20, 30)});
    }

    void mainFrameLoadErrorsCarryTheirCode()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The system picked this port as free. After the close nothing listens on it, so the
        // connection is refused at once without any outside network.
        const quint16 closedPort = probe.serverPort();
        probe.close();

        CefViewWidget view(QString(), nullptr, nullptr);
        QSignalSpy errors(&view, &QCefView::loadError);
        view.navigateToUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
        QVERIFY(errors.wait(20000));
        // The signal's arguments from index 2 on are the main-frame flag, the error code, its text
        // and the failed address. The code is Chromium's own for a refused connection.
        QCOMPARE(errors[0][2].toBool(), true);
        QCOMPARE(errors[0][3].toInt(), -102);
        QCOMPARE(errors[0][4].toString(), QStringLiteral("net::ERR_CONNECTION_REFUSED"));
        QCOMPARE(errors[0][5].toString(), QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
        QCOMPARE(view.loadErrorCount(), 1);
    }

    void newBrowserRequests()
    {
        // The list must not be empty, since an empty entry matches every address and would send
        // the document to the system browser as well.
        Configurations::instance().downloadIgnore = "view.officeapps.live.com";
        SystemBrowserRecorder browser;
        const QByteArray pdf = "%PDF-1.4 not really";
        m_server.setReply("/docs/report.pdf", HttpScriptedReply::text(pdf));
        const QString target = m_dir->filePath("/saved");
        SaveFileQuestion::setAnswerForTesting(
            [&](QWidget*, const QString&, const QString&) { return target; });

        CefViewWidget view(QString(), nullptr, nullptr);
        QSignalSpy stopped(&view, &CefViewWidget::downloadStop);
        QVERIFY(load(view, LocalPages::hostUrl("common/index.html")));
        eval(view, "window.open('https://chat.example/ai?q=1')");
        QTRY_COMPARE_WITH_TIMEOUT(browser.opened, QStringList{"https://chat.example/ai?q=1"}, 10000);

        // The address ends in .pdf, so it is downloaded instead of opened. The answer has no
        // suffix, and the file therefore appears as saved.pdf.
        eval(view, QStringLiteral("window.open('%1')").arg(m_server.url("/docs/report.pdf")));
        QVERIFY(stopped.wait(10000));
        QCOMPARE(TestSupport::readFile(target + ".pdf"), pdf);
        // Still the chat address alone: the document did not go to the system browser in addition.
        QCOMPARE(browser.opened.size(), 1);
    }

    void browserDownloads()
    {
        const QByteArray bytes(300000, 'z');
        HttpScriptedReply file = HttpScriptedReply::text(bytes);
        // The attachment header makes the browser download the file instead of showing it, and its
        // file name is what the suggested path has to end with.
        file.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", "attachment; filename=\"data.bin\""}};
        m_server.setReply("/data.bin", file);
        QStringList asked;
        const QString target = m_dir->filePath("/downloads/data.bin");
        QDir().mkpath(m_dir->filePath("/downloads"));
        SaveFileQuestion::setAnswerForTesting([&](QWidget*, const QString&, const QString& start) {
            asked << start;
            return target;
        });

        // Written here and not in initTestCase(), because this page's link needs the address of
        // the file on the running server.
        QVERIFY(TestSupport::writeFile(m_dir->filePath("/assets/html/common/dl.html"),
                                       page(m_server.url("/data.bin")).toUtf8()));
        CefViewWidget view(QString(), nullptr, nullptr);
        QVERIFY(load(view, LocalPages::hostUrl("common/dl.html")));
        eval(view, "document.getElementById('dl').click()");
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 10000);
        QVERIFY(asked[0].endsWith("/data.bin"));
        // The file grows while the download runs, so its size is polled until all 300000 bytes are
        // there.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(target).size(), bytes.size(), 10000);
        // A finished download has to leave the registry by itself; a leftover entry would keep the
        // count at 1.
        QTRY_COMPARE_WITH_TIMEOUT(DownloadManager::instance().count(), 0, 10000);
    }
};

CORVANE_TEST_BROWSER_MAIN(tst_BrowserPages)

#include "tst_browserpages.moc"
