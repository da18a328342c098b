// The page view and the separate web window on the recording backend: the
// device token (local pages only), the AI-page scripts and marks, the window's
// address, buttons, load handling and closing.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "WebviewTestUtil.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/panel/WindowTitlePanel.h"
#include "form/webview/PageScripts.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"

#include <QPushButton>
#include <QSignalSpy>

using namespace WebviewTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Holds what a single-quoted script literal has to cope with: both kinds of quote, a backslash, a
// bare \n, a \r\n, text outside ASCII and a closing script tag. The tests expect only the single
// quote, the backslash and the line breaks to be escaped; the rest must arrive unchanged.
const QString kTricky = QStringLiteral("it's \"q\" \\ back\nline\r\n中文 </script>");

// An address that qualifies for the token. The fragment belongs to it, so comparisons with url()
// and navigations() cover the whole string.
QString localPage()
{
    return QStringLiteral("corvane://pages/device/index.html#/device");
}

} // namespace

// The tests build their view or window on the stack and read back what the fake backend recorded.
// Scripts and navigations are compared as ordered lists, so a change in the order of calls fails
// as surely as a missing one.
class tst_WebWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;

private slots:
    // Runs before each test and each data row. cleanup() has emptied m_dir by then, so the
    // directory scope of one test ends before the next begins.
    void init()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        TestSupport::installLogCollector(QsLogging::TraceLevel);
    }
    void cleanup() { m_dir.reset(); }

    // --- WebviewWidget -------------------------------------------------------------------

    void tokenOnlyIntoLocalPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("token");
        // An empty script means that none may run at all.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("errors"); // reports of the missing token
        // The quote in the token must be escaped: t'k goes out as 't\'k', or the literal would end
        // after the t.
        QTest::newRow("local page") << localPage() << "t'k"
                                    << "localStorage.setItem('QUILLET_TOKEN', 't\\'k')" << 0;
        // Qt Test builds the rows before init() has set up the directory, so the folder stays a
        // placeholder here and is filled in by the test itself.
        QTest::newRow("page folder") << "file://%1/assets/html/device/index.html"
                                     << "tk"
                                     << "localStorage.setItem('QUILLET_TOKEN', 'tk')" << 0;
        QTest::newRow("third-party AI page") << "https://chat.example/"
                                             << "tk"
                                             << "" << 0;
        // The local prefix occurs in the path of a foreign host. A check by substring would hand
        // the token to that page; the prefix has to match at the start.
        QTest::newRow("lookalike host") << "https://pages.example/corvane://pages"
                                        << "tk"
                                        << "" << 0;
        QTest::newRow("no token") << localPage() << ""
                                  << "" << 1;
    }
    // Takes each row through both ways a token reaches a page: setToken() called directly on a
    // view, and a WebWindow that does it when loading ends.
    void tokenOnlyIntoLocalPages()
    {
        QFETCH(QString, page);
        QFETCH(QString, token);
        QFETCH(QString, script);
        QFETCH(int, errors);
        page.replace("%1", AppHelper::appDir());
        DeviceContext device;
        device.loginToken = token;

        WebviewWidget view(page, nullptr, nullptr);
        view.setToken(&device);
        // The script must be there as soon as setToken() returns, with no load end and no event
        // loop in between.
        QCOMPARE(fake(view)->scripts(), script.isEmpty() ? QStringList() : QStringList{script});
        const QStringList log = takeLog();
        // Only the presence of the report is compared, not how many lines it takes.
        QCOMPARE(countLines(log, "Failed to set cef token: token doesn't exists!") > 0, errors > 0);
        QCOMPARE(countLines(log, "setStorage:"), script.isEmpty() ? 0 : 1);

        WebWindow window(QString(), QString(), &device);
        window.loadUrl(page);
        fake(*window.webView())->raiseLoadEnd();
        // Read straight after the load end: a language script can follow only once events are
        // processed, and it would break the exact comparison.
        const QStringList windowScripts = fake(*window.webView())->scripts();
        QCOMPARE(windowScripts, script.isEmpty() ? QStringList() : QStringList{script});
        QCOMPARE(countLines(takeLog(), "Failed to set cef token: token doesn't exists!") > 0, errors > 0);

        // A null device is accepted and adds no script, so the count stays what the first call
        // left.
        view.setToken(nullptr);
        QCOMPARE(fake(view)->scripts().size(), script.isEmpty() ? 0 : 1);
    }

    void runJsReportsAThrowingBrowser()
    {
        WebviewWidget view(localPage(), nullptr, nullptr);
        // Stands for a browser that fails in the middle of a call. runJs() has to catch the
        // exception, log it and return false instead of letting it reach the caller.
        fake(view)->setScriptHandler([](const QString&) -> bool { throw std::runtime_error("gone"); });
        QVERIFY(!view.runJs("1"));
        QVERIFY(countLines(takeLog(), "Crash in WebWindow::runJs") >= 1);
    }

    // The mark is found whatever its case and also as one entry among several, as in
    // "CustomJs,WebJs".
    void aiPageScripts_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("submits");
        QTest::newRow("WebJs") << "WebJs" << true;
        QTest::newRow("lower case") << "webjs" << true;
        QTest::newRow("both marks") << "CustomJs,WebJs" << true;
        QTest::newRow("other") << "TypingEnter" << false;
        QTest::newRow("none") << "" << false;
    }
    void aiPageScripts()
    {
        QFETCH(QString, mark);
        QFETCH(bool, submits);
        TabInfo tab;
        tab.remark = mark;
        tab.url = "https://chat.example/";
        WebviewWidget view(tab.url, nullptr, tab, nullptr);
        QCOMPARE(view.mark(), mark);
        QCOMPARE(view.tabInfo().url, tab.url);
        QCOMPARE(view.webjs_submit(), submits);
        // Text and focus do not depend on the mark: both calls must succeed in every row, and only
        // webjs_submit() follows it.
        QVERIFY(view.setInputText(kTricky));
        QVERIFY(view.webjs_setFocus());
        // The scripts are waited for, not read at once. With the mark there are three, in call
        // order: button click, text, focus; without it the click is missing.
        QTRY_COMPARE(fake(view)->scripts().size(), submits ? 3 : 2);
        const QStringList scripts = fake(view)->scripts();
        // The click script shifts the others by one, so the index moves along instead of being
        // fixed. QVERIFY evaluates its argument once, which makes the increment inside it work.
        int i = 0;
        if (submits)
            QVERIFY(scripts[i++].contains("getElementById('aiPostButton')"));
        QVERIFY(scripts[i].contains("getElementById('aiInput')"));
        // Each line break must become a backslash and a letter, since a raw one would end the
        // script literal too early.
        QVERIFY(scripts[i++].contains("e.value = 'it\\'s \"q\" \\\\ back\\nline\\r\\n中文 </script>'"));
        QCOMPARE(scripts[i], QStringLiteral("TamselAI.$emit('user-input-focus',{})"));
    }

    // --- WebWindow -----------------------------------------------------------------------

    void addressOnlyThroughLoadUrl()
    {
        // The address given to the constructor is not opened, and refresh does not find it either;
        // only loadUrl() stores an address.
        WebWindow window("https://ignored.example/", "WebJs", nullptr);
        FakeCefBackend* page = fake(*window.webView());
        QVERIFY(page->navigations().isEmpty());
        window.titlePanel()->refreshButton()->click(); // nothing stored yet
        QVERIFY(page->navigations().isEmpty());

        window.loadUrl(localPage());
        // An empty address is ignored: it neither navigates nor replaces the stored one.
        window.loadUrl(QString());
        QCOMPARE(window.url(), localPage());
        QCOMPARE(page->navigations(), QStringList{localPage()});

        // Refresh goes to the stored address, not to where the page went.
        page->setUrl("corvane://pages/elsewhere.html");
        window.titlePanel()->refreshButton()->click();
        // Refresh shows up as a second navigation to the same address.
        QCOMPARE(page->navigations(), (QStringList{localPage(), localPage()}));
    }

    // The two marks are independent, so "CustomJs|WebJs" switches on both outputs. The separator
    // differs from the one in aiPageScripts_data(), and either is accepted.
    void textOutputByMark_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("webJs");
        QTest::addColumn<bool>("customJs");
        QTest::newRow("WebJs") << "WebJs" << true << false;
        QTest::newRow("webjs") << "webjs" << true << false;
        QTest::newRow("CustomJs") << "CustomJs" << false << true;
        QTest::newRow("both") << "CustomJs|WebJs" << true << true;
        QTest::newRow("none") << "TypingEnter" << false << false;
    }
    void textOutputByMark()
    {
        QFETCH(QString, mark);
        QFETCH(bool, webJs);
        QFETCH(bool, customJs);
        WebWindow window(QString(), mark, nullptr);
        FakeCefBackend* page = fake(*window.webView());

        QCOMPARE(window.typeWebJs(kTricky), webJs);
        QCOMPARE(window.webjs_submit(), webJs);
        QCOMPARE(window.sendCustomJsMessage(), customJs); // nothing pending: an empty message
        // Appending only collects text and runs no script. The two pieces go out as one message,
        // 'a\'b\n', with the next send.
        QCOMPARE(window.appendCustomJsMessage("a'"), customJs);
        QCOMPARE(window.appendCustomJsMessage("b\n"), customJs);
        QCOMPARE(window.sendCustomJsMessage(), customJs);

        // Follows the order of the calls above: typed text and click first, then the empty message
        // and the collected one. A mark that is absent leaves no script behind.
        QStringList expected;
        if (webJs)
            expected
                << "TamselAI.$emit('user-message-input','it\\'s \"q\" \\\\ back\\nline\\r\\n中文 </script>')"
                << PageScripts::sendClick();
        if (customJs)
            expected << "SEBR.setMessage({message: '', isSend: true})"
                     << "SEBR.setMessage({message: 'a\\'b\\n', isSend: true})";
        QCOMPARE(page->scripts(), expected);
    }

    void loadEndSetsTokenAndLanguage()
    {
        // Set before the load end, which passes the value on unchanged as setLang('kor').
        Configurations::instance().language = "kor";
        DeviceContext device;
        device.loginToken = "tk";
        WebWindow window(QString(), QString(), &device);
        FakeCefBackend* page = fake(*window.webView());
        window.loadUrl(localPage());
        page->raiseLoadEnd();
        // The token is set within the load end itself; the language script comes later through the
        // event loop, hence the wait on the next line.
        QCOMPARE(page->scripts(), QStringList{"localStorage.setItem('QUILLET_TOKEN', 'tk')"});
        QTRY_COMPARE(page->scripts().size(), 2);
        QCOMPARE(page->scripts()[1], QStringLiteral("setLang('kor');"));
        QCOMPARE(countLines(takeLog(), "WebWindow::onLoadEnd, setLang:"), 1);
    }

    void queriesReachTheBridge()
    {
        WebWindow window(QString(), QString(), nullptr);
        window.loadUrl(localPage());
        // The stand-in bridge answers an empty request with its failure.
        QVERIFY(fake(*window.webView())->raiseQuery("/"));
        // The answer is already there when raiseQuery() returns, and there must be exactly one per
        // query.
        const QList<QCefQuery> answers = fake(*window.webView())->answers();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].result(), false);
        QCOMPARE(answers[0].error(), 1);
        QCOMPARE(answers[0].response(), QStringLiteral("没有有效的Request"));
    }

    void windowButtonsAndClosing()
    {
        WebWindow window(QString(), QString(), nullptr);
        QCOMPARE(window.windowTitle(), QStringLiteral("LunavoAI助手"));
        QCOMPARE(window.titlePanel()->title(), QStringLiteral("LunavoAI助手"));
        QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!window.devToolsButton());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.titlePanel()->maximizeButton()->click();
        // Compared with the exact state, not by testing a flag, so leftover bits would fail too.
        QCOMPARE(window.windowState(), Qt::WindowMaximized);
        QTest::mouseDClick(window.titlePanel(), Qt::LeftButton);
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        // Not exactly maximised: maximise.
        window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
        QTest::mouseDClick(window.titlePanel(), Qt::LeftButton);
        QCOMPARE(window.windowState(), Qt::WindowMaximized);

        // close() must refuse and only hide the window. An accepted close would let
        // WA_DeleteOnClose delete an object that lives on the stack.
        QPointer<WebWindow> alive(&window);
        QVERIFY(!window.close());
        QVERIFY(alive);
        QVERIFY(!window.isVisible());

        // The refused close leaves the window usable: it can be shown again, and the exit button
        // hides it in the same way.
        window.show();
        window.titlePanel()->exitButton()->click();
        QVERIFY(!window.isVisible());
    }

    void developerWindowGetsDevTools()
    {
        // Has to be set before the window is built; without it devToolsButton() is null, as
        // windowButtonsAndClosing() checks.
        Configurations::instance().enableDebugUI = true;
        WebWindow window(QString(), QString(), nullptr);
        QVERIFY(window.devToolsButton());
        // isHidden() and not isVisible(), because this window is never shown and its children
        // would count as invisible in any case.
        QVERIFY(!window.titlePanel()->refreshButton()->isHidden());
        window.devToolsButton()->click();
        QCOMPARE(fake(*window.webView())->devToolsShown(), 1);
    }
};

CORVANE_TEST_GUI_MAIN(tst_WebWindow)
#include "tst_webwindow.moc"
