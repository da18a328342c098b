// The program's browser widget on the recording backend: load errors and the
// error page, the new-browser policy, page functions, zoom, the bridge's
// origins, browser downloads and the key filter.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"
#include "WebviewTestUtil.h"
#include "config/Configurations.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/Download.h"
#include "form/webview/DownloadManager.h"
#include "form/webview/SaveFileQuestion.h"
#include "util/SystemBrowser.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <cmath>

using namespace WebviewTest;
using TestSupport::countLines;
using TestSupport::takeLog;

// Counts the key presses that got past the view's filters.
class KeyCountingView : public CefViewWidget
{
public:
    using CefViewWidget::CefViewWidget;
    // Stays 0 when a filter took the key before it reached the handler.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        CefViewWidget::keyPressEvent(event);
    }
};

// No browser runs here: the tests raise browser events on the view's fake backend and read back
// the scripts, navigations and reloads it recorded. Each test, and each data row, gets a new
// application folder and freshly loaded settings.
class tst_CefView : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;

    // The error view is a route in the fragment of the ordinary start page, so the whole string
    // with the part after # is compared.
    QString errorPage() const { return QStringLiteral("corvane://pages/common/index.html#/error"); }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        // The lowest level is collected, so that the log counts in the tests do not depend on how
        // important a line is.
        TestSupport::installLogCollector(QsLogging::TraceLevel);
    }
    void cleanup()
    {
        SaveFileQuestion::setAnswerForTesting(nullptr);
        // The registry is shared by the whole program and outlives the views, so entries left by
        // one test would change the counts of the next.
        DownloadManager::instance().cancelAll();
        m_dir.reset();
    }

    // --- Load errors ------------------------------------------------------------------

    void fourMainFrameErrorsShowTheErrorPage()
    {
        CefViewWidget view("corvane://pages/device/index.html", nullptr, nullptr);
        FakeCefBackend* page = fake(view);
        for (int i = 1; i <= 3; ++i) {
            page->raiseLoadError(-105, "net::ERR_NAME_NOT_RESOLVED", "https://a.example/");
            QCOMPARE(view.loadErrorCount(), i);
            // The reload is delayed: right after error i there have been i - 1 reloads, and the
            // timer brings the number to i. For the third error that is 2, then 3. Waiting for it
            // keeps each error paired with its own reload.
            QCOMPARE(page->reloads(), i - 1);
            QTRY_COMPARE_WITH_TIMEOUT(page->reloads(), i, 3000);
        }
        // The fourth error in a row ends the retries: the count goes back to 0, the view moves to
        // the error page, and the number of reloads stays at 3.
        page->raiseLoadError(-102, "it's \"down\"\n\\", "https://a.example/");
        QCOMPARE(view.loadErrorCount(), 0);
        QCOMPARE(page->navigations().last(), errorPage());
        // The script follows the navigation with a delay, so it is polled.
        QTRY_COMPARE(page->scripts().size(), 1);
        // Inside the single-quoted literal the single quote, the newline and the backslash are
        // escaped, while double quotes stay as they are. The code goes in as a bare number.
        QCOMPARE(page->scripts()[0], QStringLiteral("handleLoadError(-102, 'it\\'s \"down\"\\n\\\\');"));
        QCOMPARE(page->reloads(), 3);
    }

    // Only a failed page counts, and a page that loads starts the count again.
    void errorsThatDoNotCount_data()
    {
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("successBetween");
        QTest::newRow("subframe") << false << -105 << false;
        // -3 is Chromium's code for an aborted load, as when another navigation replaces the
        // current one, and is no failure of the page.
        QTest::newRow("aborted") << true << -3 << false;
        QTest::newRow("reloaded fine in between") << true << -105 << true;
    }
    void errorsThatDoNotCount()
    {
        QFETCH(bool, mainFrame);
        QFETCH(int, code);
        QFETCH(bool, successBetween);
        CefViewWidget view("corvane://pages/device/index.html", nullptr, nullptr);
        FakeCefBackend* page = fake(view);
        // Six rounds are more than the four that bring up the error page. If these errors counted,
        // the count would run 1, 2, 3, 0, 1, 2, and both the final 0 and the single navigation
        // would fail.
        for (int i = 0; i < 6; ++i) {
            page->raiseLoadError(code, "net::ERR", "https://a.example/x", mainFrame);
            if (successBetween)
                page->raiseLoadEnd();
        }
        QCOMPARE(view.loadErrorCount(), 0);
        // The one navigation is the address given to the constructor.
        QCOMPARE(page->navigations().size(), 1);
        QVERIFY(!page->navigations().contains(errorPage()));
    }

    void delayedReloadDiesWithTheView()
    {
        // On the heap, so that the view can be deleted between the error and the reload it has
        // scheduled. The test passes if the wait ends without a crash.
        auto* view = new CefViewWidget("corvane://pages/x.html", nullptr, nullptr);
        fake(*view)->raiseLoadError(-105, "net::ERR", "x");
        delete view;
        QTest::qWait(1200); // the reload timer would have fired into a dead view
    }

    // --- New-browser requests ---------------------------------------------------------

    void newBrowserPolicy_data()
    {
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<QString>("url");
        // The answer to the save question, relative to the application folder; empty means that
        // the user cancels.
        QTest::addColumn<QString>("saveAs");
        // The address expected at the system browser; empty means that nothing may arrive there.
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("asked");

        const QString viewer = "https://view.officeapps.live.com/op/view.aspx?src=a.docx";
        // A match in the ignore list sends the address straight to the system browser, without a
        // question, although it ends in a document's suffix.
        QTest::newRow("ignored viewer") << "view.officeapps.live.com" << viewer << "" << viewer << false;
        // An empty entry is found in every address, so even a document is opened and not
        // downloaded.
        QTest::newRow("empty ignore list matches all") << ""
                                                       << "https://x.example/report.pdf"
                                                       << ""
                                                       << "https://x.example/report.pdf" << false;
        // The list is split at the semicolon: "a.example;" gives "a.example" and an empty entry,
        // and the empty one matches as in the row above.
        QTest::newRow("trailing ; matches all") << "a.example;"
                                                << "https://x.example/r.pdf"
                                                << ""
                                                << "https://x.example/r.pdf" << false;
        // Port 9 refuses at once: the download fails without the network.
        QTest::newRow("document, upper case") << "none.example"
                                              << "http://127.0.0.1:9/report.PDF"
                                              << "/saved"
                                              << "" << true;
        // Cancelling ends the matter: the address is neither downloaded nor passed to the system
        // browser.
        QTest::newRow("document, cancelled") << "none.example"
                                             << "http://127.0.0.1:9/a.xlsx"
                                             << ""
                                             << "" << true;
        // What follows the last dot is "pdf?x=1", which is not a document suffix, so the address
        // opens like a plain page.
        QTest::newRow("suffix with query") << "none.example"
                                           << "https://x.example/report.pdf?x=1"
                                           << ""
                                           << "https://x.example/report.pdf?x=1" << false;
        QTest::newRow("folder") << "none.example"
                                << "https://x.example/files/"
                                << ""
                                << "https://x.example/files/" << false;
        QTest::newRow("plain page") << "none.example"
                                    << "https://x.example/chat"
                                    << ""
                                    << "https://x.example/chat" << false;
        // Nothing but web addresses reaches the system handler.
        QTest::newRow("local file refused") << "none.example"
                                            << "file:///etc/passwd"
                                            << ""
                                            << "" << false;
        QTest::newRow("other scheme refused") << "none.example"
                                              << "ms-settings:privacy"
                                              << ""
                                              << "" << false;
        QTest::newRow("mail refused") << "none.example"
                                      << "mailto:a@b.example"
                                      << ""
                                      << "" << false;
    }
    void newBrowserPolicy()
    {
        QFETCH(QString, ignore);
        QFETCH(QString, url);
        QFETCH(QString, saveAs);
        QFETCH(QString, opened);
        QFETCH(bool, asked);
        Configurations::instance().downloadIgnore = ignore;
        SystemBrowserRecorder browser;
        QStringList questions;
        // A null path is how the question reports a cancel; otherwise the target lies in this
        // row's own folder.
        const QString target = saveAs.isEmpty() ? QString() : m_dir->filePath(saveAs);
        SaveFileQuestion::setAnswerForTesting([&](QWidget*, const QString& caption, const QString& start) {
            questions << caption + "|" + start;
            return target;
        });

        FakeMainWindow main;
        CefViewWidget view("corvane://pages/common/index.html", nullptr, &main);
        QSignalSpy started(&view, &CefViewWidget::downloadStart);
        // No new browser view is created in any row: the request is settled by opening,
        // downloading or refusing.
        QCOMPARE(fake(view)->raiseNewBrowser(url), nullptr);

        QCOMPARE(browser.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        // The question starts from the complete address and not from its file name alone.
        QCOMPARE(questions, asked ? QStringList{"Save File|" + url} : QStringList());
        QCOMPARE(started.size(), target.isEmpty() ? 0 : 1);
        // The suffix is taken from the address with its case kept: the answer /saved for
        // report.PDF gives a file named saved.PDF.
        if (!target.isEmpty())
            QCOMPARE(view.downloader()->fileName(), target + "." + QFileInfo(url).suffix());
        // The parent is the registered main window, yet none of these requests may switch its
        // page.
        QVERIFY(main.aiPages.isEmpty());
        if (url.startsWith("file:") || url.startsWith("ms-") || url.startsWith("mailto"))
            QCOMPARE(countLines(takeLog(), "refused to open"), 1);
    }

    void systemBrowserOpensWebAddressesOnly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://a.example/x?y=1" << true;
        // The scheme is compared without regard to case.
        QTest::newRow("http, upper case") << "HTTP://A.example/" << true;
        // The third slash leaves the host empty, and a web address without a host is refused.
        QTest::newRow("no host") << "http:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "index.html" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
        QTest::newRow("empty") << "" << false;
    }
    void systemBrowserOpensWebAddressesOnly()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        SystemBrowserRecorder browser;
        QCOMPARE(SystemBrowser::openWebAddress(address), opened);
        QCOMPARE(browser.opened.size(), opened ? 1 : 0);
        // Each refusal leaves exactly one log line, and an accepted address leaves none.
        QCOMPARE(countLines(takeLog(), "refused to open"), opened ? 0 : 1);
    }

    void documentWhileBusyIsDropped()
    {
        Configurations::instance().downloadIgnore = "none.example";
        TestSupport::LoopbackHttpServer server;
        QVERIFY(server.listen());
        TestSupport::HttpScriptedReply slow = TestSupport::HttpScriptedReply::text("pdf");
        // Long enough that the first download is still running when the second request comes in.
        slow.delayMs = 3000;
        server.setDefaultReply(slow);
        SystemBrowserRecorder browser;
        int questions = 0;
        SaveFileQuestion::setAnswerForTesting([&](QWidget*, const QString&, const QString&) {
            ++questions;
            return m_dir->filePath("/a.pdf");
        });
        CefViewWidget view("corvane://pages/common/index.html", nullptr, nullptr);
        fake(view)->raiseNewBrowser(server.url("/a.pdf"));
        QVERIFY(view.downloader()->isBusy());
        // While the downloader is busy a second document is dropped altogether: there is no
        // question, no system browser and no request to the server.
        fake(view)->raiseNewBrowser(server.url("/b.pdf"));
        QCOMPARE(questions, 1);
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(server.waitForRequests(1));
        // The first request has arrived by now; the short wait gives a wrongly started second one
        // the chance to show up in the count.
        QTest::qWait(50);
        QCOMPARE(server.requestCount(), 1);
    }

    void popupsGetARedBackground()
    {
        CefViewWidget view("corvane://pages/common/index.html", nullptr, nullptr);
        QCefSetting settings;
        // The view writes its choice into the settings object it is handed, so the color is read
        // from there after the call.
        QVERIFY(!fake(view)->raiseNewPopup("https://x.example/pop", &settings));
        QCOMPARE(settings.backgroundColor(), QColor(Qt::red));
        QCOMPARE(countLines(takeLog(), "onNewPopup: targetUrl"), 1);
    }

    // --- Page functions and zoom ------------------------------------------------------

    void pageFunctions()
    {
        CefViewWidget view(QString(), nullptr, nullptr);
        view.setLang("it's\\\n");
        QVERIFY(view.showFirmwareUpgrade(true));
        QVERIFY(view.showFirmwareUpgrade(false));
        QVERIFY(view.updateSoundRecording());
        QVERIFY(view.setCurrentDpi(3));
        QVERIFY(view.hiddenMenu());
        QVERIFY(view.updateCursor(-1));
        // In the order of the calls above. Booleans are passed as 1 and 0, and text goes in as an
        // escaped single-quoted literal.
        const QStringList expected = {
            "setLang('it\\'s\\\\\\n');", "showFirmwareUpgrade(1);",
            "showFirmwareUpgrade(0);",   "updateSoundRecording();",
            "setCurrentDpi(3);",         QStringLiteral("hiddenMenu('[\"语音设置\", \"录音记录\"]');"),
            "updateCursor(-1);",
        };
        QCOMPARE(fake(view)->scripts(), expected);
        const QStringList log = takeLog();
        // Seven scripts were run, but setLang() logs under its own name, which leaves six lines
        // for the other calls.
        QCOMPARE(countLines(log, "CefViewWidget::setLang:"), 1);
        QCOMPARE(countLines(log, "CefViewWidget::executeJavascriptWithResult: "), 6);

        // A script the browser refuses gives false.
        fake(view)->setScriptHandler([](const QString&) { return false; });
        // The return value reports whether the browser took the script, so callers can tell a
        // refusal from success.
        QVERIFY(!view.updateSoundRecording());
    }

    void zoom_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("step"); // +1 zoomin, -1 zoomout, 0 apply start
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("saves");
        // Applying the start level requests one save, and a step adds another only if the level
        // changes: 4.5 to 5.0 gives two, while a step in at 5.0 changes nothing and leaves one.
        QTest::newRow("in to the top") << 4.5 << 1 << 5.0 << 2;
        QTest::newRow("in at the top") << 5.0 << 1 << 5.0 << 1;
        QTest::newRow("out to the bottom") << -4.5 << -1 << -5.0 << 2;
        QTest::newRow("out at the bottom") << -5.0 << -1 << -5.0 << 1;
        // The start level itself is clamped to the range from -5 to 5, so 7.0 becomes 5.0 before
        // it is stored, and this counts as one save.
        QTest::newRow("clamped high") << 7.0 << 0 << 5.0 << 1;
        QTest::newRow("clamped low") << -9.0 << 0 << -5.0 << 1;
    }
    void zoom()
    {
        QFETCH(double, start);
        QFETCH(int, step);
        QFETCH(double, expected);
        QFETCH(int, saves);
        FakeMainWindow main;
        CefViewWidget view(QString(), nullptr, &main);
        view.applyZoomLevel(start);
        if (step > 0)
            view.zoomin();
        else if (step < 0)
            view.zoomout();
        QCOMPARE(view.zoomLevel(), expected);
        QCOMPARE(view.browserZoomLevel(), expected);
        // The level is an exponent of 1.2: level 5 gives a factor of about 2.49, level -5 about
        // 0.40.
        QVERIFY(qFuzzyCompare(fake(view)->zoomFactor(), std::pow(1.2, expected)));
        // The save is delivered through the event loop, so nothing may have arrived before the
        // loop runs.
        QCOMPARE(main.zoomSaves, 0); // queued
        QTRY_COMPARE(main.zoomSaves, saves);

        // A view of another window saves nothing.
        QWidget window;
        // The main window is still registered here, but this view belongs to another window, so
        // its zoom must not trigger a save there.
        CefViewWidget other(QString(), nullptr, &window);
        other.zoomin();
        QTest::qWait(20);
        QCOMPARE(main.zoomSaves, saves);
    }

    // --- The bridge ---------------------------------------------------------------------

    // The view passes every page's queries and calls on (the bridge decides
    // who may run routes); only its own pages count as its own.
    void ownPagesOnly_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("own");
        QTest::newRow("page host") << "corvane://pages/common/index.html#/settings" << true;
        // Scheme and host are compared without regard to case.
        QTest::newRow("page host, other case") << "CORVANE://Pages/common/index.html" << true;
        // The path is normalised before the comparison, so the "./" does no harm, and the fragment
        // is left out of it.
        QTest::newRow("page folder") << "file://%1/assets/html/./common/index.html#/device" << true;
        QTest::newRow("remote page") << "https://chat.example/ai" << false;
        QTest::newRow("other host of the scheme") << "corvane://other/index.html" << false;
        QTest::newRow("file outside the folder") << "file:///etc/index.html" << false;
        // Once the ".." is resolved the path is assets/secret.html, outside the page folder,
        // although the text begins with that folder.
        QTest::newRow("climbing out") << "file://%1/assets/html/../secret.html" << false;
        // Plain text comparison would accept this one, as "html2" begins with "html"; the match
        // has to end at a folder boundary.
        QTest::newRow("folder name prefix") << "file://%1/assets/html2/index.html" << false;
        QTest::newRow("error page") << "chrome-error://chromewebdata/" << false;
        QTest::newRow("blank") << "about:blank" << false;
        QTest::newRow("local server, not in use") << "http://localhost:6001/common/index.html" << false;
    }
    void ownPagesOnly()
    {
        QFETCH(QString, frame);
        QFETCH(bool, own);
        // The folder's path cannot be put in by the data function, which runs before init()
        // creates the folder for the row.
        frame.replace("%1", AppHelper::appDir());
        CefViewWidget view(QString(), nullptr, nullptr);
        QSignalSpy queries(&view, &QCefView::cefQueryRequest);
        QSignalSpy methods(&view, &QCefView::invokeMethod);

        // Empties the log, so that the check near the end covers only the query and the call
        // raised here.
        takeLog();
        QVERIFY(fake(view)->raiseQuery("/app/getSetting?x=1", frame) != 0);
        fake(view)->raiseMethod("hello", {1, "two"});
        // The same is expected in every row: the view passes queries and calls on for foreign
        // pages too, and leaves the answering to whoever is connected.
        QCOMPARE(queries.size(), 1);
        QCOMPARE(methods.size(), 1);
        const QCefQuery query = queries[0][2].value<QCefQuery>();
        QCOMPARE(query.request(), QStringLiteral("/app/getSetting?x=1"));
        QCOMPARE(query.frameUrl(), frame);
        QCOMPARE(methods[0][3].toList(), (QVariantList{1, "two"}));
        QVERIFY(fake(view)->answers().isEmpty());
        // The view logs no address of its own.
        QCOMPARE(countLines(takeLog(), "x=1"), 0);
        // The one result that depends on the row: whether the page counts as the program's own.
        QCOMPARE(fake(view)->ownPage(frame), own);
    }

    void localWebServerWhileInUse()
    {
        // Set after init() has loaded the settings and before the view is made. With the server
        // not in use, the same localhost address is not an own page, as the last row above shows.
        Configurations::instance().useWebServer = true;
        Configurations::instance().webServerPort = 6001;
        CefViewWidget view(QString(), nullptr, nullptr);
        // Both names of the local machine are accepted, but scheme and port have to match as well:
        // another port and https are refused below.
        QVERIFY(fake(view)->ownPage("http://localhost:6001/common/index.html"));
        QVERIFY(fake(view)->ownPage("http://127.0.0.1:6001/common/index.html"));
        QVERIFY(!fake(view)->ownPage("http://127.0.0.1:6002/common/index.html"));
        QVERIFY(!fake(view)->ownPage("https://localhost:6001/"));
        // The host only begins with "localhost"; it has to be compared as a whole.
        QVERIFY(!fake(view)->ownPage("http://localhost.evil.example:6001/"));
    }

    void eachQueryIsAnsweredOnce()
    {
        CefViewWidget view(QString(), nullptr, nullptr);
        connect(&view, &QCefView::cefQueryRequest, &view, [&view](int, qint64, const QCefQuery& query) {
            query.setResponseResult(true, "{\"code\":0}", 0);
            QVERIFY(view.responseQCefQuery(query));
            // The first response uses up the query, so the second returns false and the backend
            // records one answer.
            QVERIFY(!view.responseQCefQuery(query));
        });
        QVERIFY(fake(view)->raiseQuery("route", "corvane://pages/a.html"));
        QCOMPARE(fake(view)->answers().size(), 1);
        QCOMPARE(fake(view)->answers()[0].response(), QStringLiteral("{\"code\":0}"));
        // This id was never raised by the backend, so there is nothing to answer and the call
        // fails.
        QVERIFY(!view.responseQCefQuery(QCefQuery(12345, "x", "corvane://pages/a.html")));
    }

    // --- Browser downloads ----------------------------------------------------------------

    void browserDownloadsGoToTheRegistry()
    {
        CefViewWidget view(QString(), nullptr, nullptr);
        auto running = QSharedPointer<FakeDownloadItem>::create();
        running->itemId = 7;
        running->suggestedName = "a.zip";
        auto done = QSharedPointer<FakeDownloadItem>::create();
        done->itemId = 8;
        // The item's own name and the name given with the event differ on purpose, and the start
        // recorded below carries neither.
        fake(view)->raiseNewDownload(running, "ignored.zip");
        fake(view)->raiseNewDownload(done, "b.zip");
        // The item is started exactly once, with an empty path and true.
        QCOMPARE(running->starts, (QList<QPair<QString, bool>>{{QString(), true}}));
        QCOMPARE(DownloadManager::instance().count(), 2);

        // The item reports its state when the update is handled, so the flag has to be set before
        // the update is raised. A completed item leaves the registry, while one still running
        // stays.
        done->complete = true;
        fake(view)->raiseDownloadUpdate(done);
        QCOMPARE(DownloadManager::instance().count(), 1);
        fake(view)->raiseDownloadUpdate(running); // still running
        QCOMPARE(DownloadManager::instance().count(), 1);

        // What still runs at the end is canceled.
        DownloadManager::instance().cancelAll();
        // Only the running item is canceled. The finished one had already left the registry and
        // must not be touched again.
        QCOMPARE(running->cancels, 1);
        QCOMPARE(done->cancels, 0);
        QCOMPARE(DownloadManager::instance().count(), 0);
        QCOMPARE(countLines(takeLog(), "  id: 7"), 2);
    }

    // --- Input -----------------------------------------------------------------------------

    void firmwareChordsAreSwallowed_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("swallowed");
        const int all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
        QTest::newRow("ctrl alt shift P") << int(Qt::Key_P) << all << true;
        QTest::newRow("ctrl alt shift Z") << int(Qt::Key_Z) << all << true;
        // The chord needs all three modifiers, so the same letter without Shift goes through.
        QTest::newRow("ctrl alt P") << int(Qt::Key_P) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        // The modifiers alone are not enough either: only certain letters are held back, and U is
        // not among them.
        QTest::newRow("ctrl alt shift U") << int(Qt::Key_U) << all << false;
        // An extra modifier makes it a different chord; the set has to match exactly.
        QTest::newRow("with meta") << int(Qt::Key_A) << int(all | int(Qt::MetaModifier)) << false;
        QTest::newRow("plain a") << int(Qt::Key_A) << 0 << false;
    }
    void firmwareChordsAreSwallowed()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, swallowed);
        KeyCountingView view(QString(), nullptr, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        // Sent straight to the view, so the test needs neither a shown window nor the focus, and
        // the filter still acts before the key handler.
        QApplication::sendEvent(&view, &press);
        QCOMPARE(view.presses, swallowed ? 0 : 1);
        // A swallowed chord leaves one log line; a key that goes through leaves none.
        QCOMPARE(countLines(takeLog(), QStringLiteral("Blocked 云电脑鼠标固件发送键值")), swallowed ? 1 : 0);
    }

    void draggableAreaAndBrowserWindow()
    {
        QWidget window;
        CefViewWidget view(QString(), nullptr, &window);
        // The two regions overlap from x 80 to 100. The view keeps the first as it was given and
        // does not take the second out of it, so the expected area is still 100 wide.
        fake(view)->raiseDraggableRegions(QRegion(0, 0, 100, 30), QRegion(80, 0, 20, 30));
        QCOMPARE(view.draggableArea(), QRegion(0, 0, 100, 30));
        // The native window is compared once the top-level widget is shown and exposed, when its
        // window handle exists.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view.nativeWindow(), window.windowHandle());
    }
};

CORVANE_TEST_GUI_MAIN(tst_CefView)
#include "tst_cefview.moc"
