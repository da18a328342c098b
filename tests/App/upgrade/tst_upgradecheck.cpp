// The update check chain and its downloads against a backend and a file
// server on 127.0.0.1: the full-installer query, the ignore list, the package
// query, the installer in the Downloads folder with its checksum, stopping,
// failures, file names made of what the backend sent, and web-UI packages.
#include "LogCollector.h"
#include "TestMain.h"
#include "UpgradeFixture.h"

#include "qui/control/Toast.h"
#include "util/UpgradeHelper.h"

#include <QSignalSpy>

using TestSupport::countLines;
using TestSupport::HttpScriptedReply;
using TestSupport::takeLog;
using namespace UpgradeTest;

namespace {

// Both queries of the check go to this one path and differ only in packageType, so the order of
// the queued replies matters: the first answers DesktopFull, the second DesktopUpgrade.
const char kCheckPath[] = "/api/api-product/versionManagement/mainAppId";
const char kH5Path[] = "/api/api-product/versionManagement/getAppletPackages";
// 5013 bytes: 13 of text and 5000 of filler. The slow replies below cut this into pieces, so the
// length decides how long a transfer stays open for a test to act on it.
const QByteArray kInstaller = QByteArray("MZ installer ") + QByteArray(5000, 'x');

// Lists the packageType of each check request in the order of arrival and passes over file
// downloads. Comparing the whole list therefore proves both the order of the queries and that no
// further one was sent.
QStringList packageTypes(const TestSupport::LoopbackHttpServer& server)
{
    QStringList types;
    for (const auto& request : server.requests()) {
        if (request.path == QLatin1String(kCheckPath))
            types << request.query.queryItemValue("packageType");
    }
    return types;
}

// Empty when there is no dialog or it is hidden. Visibility has to be asked for because a hidden
// dialog can still hold the text of an earlier toast.
QString toastText()
{
    ToastDlg* dialog = Toast::instance()->dialog();
    return dialog && dialog->isVisible() ? dialog->text() : QString();
}

} // namespace

// The helper, the toast and the configuration are singletons that outlive a single test, while the
// backend and the downloads folder are made anew for each row. Tests must therefore set up their
// own offer and must not rely on one left by another test.
class TestUpgradeCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> backend;
    QString downloads;
    UpgradeHelper* helper = UpgradeHelper::instance();

    // Valid only between init() and cleanup(), as the backend behind it is replaced for each row.
    TestSupport::LoopbackHttpServer& server() { return *backend->server; }

    // The URL is built from the running server, so it carries that server's address. The remaining
    // values are what newVersion is expected to deliver and what the file name
    // Corvane-win-2.0.1.exe is made from; changing the version here breaks those comparisons.
    QJsonObject installerOffer(const QString& md5, const QString& path = "/files/setup.exe")
    {
        return QJsonObject{{"url", server().url(path)}, {"version", "2.0.1"},   {"title", "Corvane 2"},
                           {"remark", "notes"},         {"is_mandatory", true}, {"md5", md5}};
    }

    // A full-installer offer taken in, as the dialog's download button finds it.
    void offerInstaller(const QString& md5, const QString& path = "/files/setup.exe")
    {
        // The reply is queued and the spy attached before the check starts, so neither the request
        // nor the signal can come too early.
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(installerOffer(md5, path))));
        QSignalSpy offered(helper, &UpgradeHelper::newVersion);
        // The second argument leaves the ignore list out of account, so an entry for 2.0.1 cannot
        // hold this offer back.
        helper->checkUpdate(true, false);
        // A failing QVERIFY returns from this function only. The failure is recorded, but the
        // calling test goes on with its next line.
        QVERIFY(offered.wait());
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    void init()
    {
        backend = std::make_unique<Backend>();
        downloads = freshDownloads();
        // A toast still visible from the row before would be read by toastText() as this row's
        // message.
        if (Toast::instance()->dialog())
            Toast::instance()->dialog()->hide();
        // Drops what was logged up to here, so that the line counts of a test cover its own lines.
        takeLog();
    }

    void cleanup()
    {
        // The stop comes before the server goes, so a transfer still running, such as the slow
        // package in checkWhileDownloading, ends as a stop and not as a lost connection in the
        // next row. With nothing running the call has no effect.
        helper->stopDownload();
        backend.reset();
    }

    // A full installer: newVersion, and no package query after it; an
    // ignored version only when the ignore list is honoured.
    void fullOfferAndIgnoreList_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("honour");
        QTest::addColumn<bool>("announced");
        QTest::newRow("not listed, honoured") << false << true << true;
        QTest::newRow("listed, honoured") << true << true << false;
        QTest::newRow("listed, not honoured") << true << false << true;
    }
    void fullOfferAndIgnoreList()
    {
        QFETCH(bool, listed);
        QFETCH(bool, honour);
        QFETCH(bool, announced);
        // When listed, the offered version is the second of two entries, so looking at the first
        // alone would miss it. Otherwise the entry is 12.0.1, which ends in 2.0.1: a search for
        // the text inside the entry would wrongly suppress the offer, a comparison of whole
        // versions does not.
        if (listed) {
            Configurations::instance().addIgnoreVersion("1.9");
            Configurations::instance().addIgnoreVersion("2.0.1");
        } else {
            // A version that merely contains the offered one's digits.
            Configurations::instance().addIgnoreVersion("12.0.1");
        }
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(installerOffer(md5Of(kInstaller)))));
        QSignalSpy offered(helper, &UpgradeHelper::newVersion);
        helper->checkUpdate(true, honour);
        QVERIFY(server().waitForRequests(1));
        // That something does not happen cannot be waited for, so the test allows 300 ms in which
        // an unwanted signal or a second query would show up.
        QTest::qWait(300);
        QCOMPARE(offered.size(), announced ? 1 : 0);
        // The arguments are looked at only when a signal is expected, as the spy is empty in the
        // ignored row and has no element 0.
        if (announced)
            QCOMPARE(offered.at(0), (QVariantList{"2.0.1", true, "Corvane 2", "notes"}));
        // Holds for all three rows: an ignored full installer also ends the check, without falling
        // back to the package query.
        QCOMPARE(packageTypes(server()), QStringList{"DesktopFull"});
        const auto query = server().lastRequest().query;
        QCOMPARE(query.queryItemValue("appVersion"), QString("1.0.0"));
        QCOMPARE(query.queryItemValue("platform"), QString("Windows"));
    }

    // Whatever is not an offer leads to the package query, with the up-to-date
    // toast only when the check is not silent.
    void noOfferAsksForPackage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("silent");
        // A usable offer in a reply with code 5. It has a URL and a version, so only the code can
        // be the reason for not announcing it.
        const QByteArray offer = reply(QJsonObject{{"url", "http://127.0.0.1:1/x.exe"}, {"version", "3"}}, 5);
        QTest::newRow("empty datas, silent") << reply(QJsonObject()) << 200 << true;
        QTest::newRow("empty datas") << reply(QJsonObject()) << 200 << false;
        QTest::newRow("code not 0") << offer << 200 << false;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200 << false;
        QTest::newRow("server error, silent") << QByteArray("oops") << 500 << true;
    }
    void noOfferAsksForPackage()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, silent);
        server().enqueue(kCheckPath, HttpScriptedReply::json(body, status));
        // Answers the package query with no offer, so the chain ends there and nothing is
        // downloaded.
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(QJsonObject())));
        QSignalSpy offered(helper, &UpgradeHelper::newVersion);
        helper->checkUpdate(silent, true);
        QVERIFY(server().waitForRequests(2));
        QCOMPARE(packageTypes(server()), (QStringList{"DesktopFull", "DesktopUpgrade"}));
        QCOMPARE(offered.size(), 0);
        // Read as soon as the second request has arrived, so the toast has to be up by then and
        // must not wait for the answer to the package query.
        QCOMPARE(toastText(), silent ? QString() : QString("当前版本已经是最新的，不需要更新"));
        // Leaves time for the second reply to be handled; without it the check below could pass
        // merely because the reply was still on its way.
        QTest::qWait(200);
        QVERIFY(!helper->isDownloading());
    }

    // A query that got no reply is not "up to date": a manual check says it
    // failed, with the client's error; the package query still follows.
    void failedCheckIsNotUpToDate_data()
    {
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no connection") << false << false << "检查更新失败: ConnectionRefusedError";
        QTest::newRow("server error") << true << false << "检查更新失败: oops (InternalServerError)";
        QTest::newRow("server error, silent") << true << true << QString();
    }
    void failedCheckIsNotUpToDate()
    {
        QFETCH(bool, connects);
        QFETCH(bool, silent);
        QFETCH(QString, toast);
        if (connects) {
            server().enqueue(kCheckPath, HttpScriptedReply::json("oops", 500));
            server().enqueue(kCheckPath, HttpScriptedReply::json(reply(QJsonObject())));
        } else {
            // Nothing listens on this port, so the connection is refused at once and no timeout
            // has to run out. The fixture's server then sees no request, which is why the request
            // checks below apply to the other rows only.
            Configurations::instance().appServer = QString("127.0.0.1:%1").arg(TestSupport::closedPort());
        }
        QSignalSpy offered(helper, &UpgradeHelper::newVersion);
        helper->checkUpdate(silent, true);
        if (connects) {
            QVERIFY(server().waitForRequests(2));
            QCOMPARE(packageTypes(server()), (QStringList{"DesktopFull", "DesktopUpgrade"}));
        }
        // Declared outside the polled expression so that the collected lines last from one poll to
        // the next and into the second wait.
        QStringList log;
        QTRY_VERIFY(TestSupport::linesSoFar(log, "[CheckUpdate] request failed:") == 1);
        QCOMPARE(toastText(), toast);
        QCOMPARE(offered.size(), 0);
        // Without a connection there is no request to count, so the log line of the package query
        // is the proof that it was still attempted.
        if (!connects)
            QTRY_VERIFY(TestSupport::linesSoFar(log, "[CheckUpdate for DesktopUpgrade] request failed:") == 1);
    }

    // The package offer is fetched into Cache under its name and, 3000 ms
    // later, recorded for the updater.
    void packageChainRecordsThePackage()
    {
        // A real archive rather than plain text, built outside Cache so that the copy found there
        // later can only come from the download.
        const QByteArray package =
            makeZip(backend->app.filePath("/staging"), {{"readme.txt", "an app package"}});
        QVERIFY(!package.isEmpty());
        server().setReply("/files/pkg.zip", HttpScriptedReply::text(package));
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(QJsonObject())));
        server().enqueue(kCheckPath,
                         HttpScriptedReply::json(reply(QJsonObject{{"url", server().url("/files/pkg.zip")},
                                                                   {"version", "1.5.0"},
                                                                   {"title", "p"},
                                                                   {"md5", md5Of(package)}})));
        QSignalSpy recorded(helper, &UpgradeHelper::newPackage);
        QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
        helper->checkUpdate(true, true);
        // Three requests make the full chain: the installer query, the package query and the fetch
        // of the file.
        QVERIFY(server().waitForRequests(3));
        const QString path = backend->app.filePath("/Cache/Corvane-win-1.5.0.zip");
        QTRY_VERIFY(!helper->isDownloading());
        QCOMPARE(TestSupport::readFile(path), package);
        QCOMPARE(helper->filePath(), path);
        // The record is due 3000 ms after the download. After 2500 ms it must still be missing,
        // and the following wait of up to 2000 ms covers the span to about 4500 ms, which leaves
        // room on both sides for slow timers.
        QTest::qWait(2500);
        QCOMPARE(recorded.size(), 0);
        QVERIFY(recorded.wait(2000));
        const QJsonObject record =
            QJsonDocument::fromJson(
                TestSupport::readFile(backend->app.filePath("/config/upgrade_package.json")))
                .object();
        QCOMPARE(record.value("package_file").toString(), path);
        QCOMPARE(record.value("version").toString(), QString("1.5.0"));
        // A package that succeeds sends no downloadStop, the signal with which an installer
        // download reports its failure.
        QCOMPARE(stopped.size(), 0);
    }

    // A check while a package downloads only warns (and toasts unless silent).
    void checkWhileDownloading()
    {
        HttpScriptedReply slow = HttpScriptedReply::text(QByteArray(4000, 'z'));
        // 4000 bytes in pieces of 100, one each 100 ms, keep the download open for about 4
        // seconds, far longer than the checks below take. It never finishes here; cleanup() stops
        // it.
        slow.chunkSize = 100;
        slow.chunkDelayMs = 100;
        server().setReply("/files/slow.zip", slow);
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(QJsonObject())));
        server().enqueue(kCheckPath,
                         HttpScriptedReply::json(reply(QJsonObject{
                             {"url", server().url("/files/slow.zip")}, {"version", "1.6"}, {"md5", "x"}})));
        helper->checkUpdate(true, true);
        QVERIFY(server().waitForRequests(3));
        QVERIFY(helper->isDownloading());
        // Taken before the two further checks, so that any request they sent would change the
        // count.
        const int requests = server().requestCount();
        helper->checkUpdate(false, false);
        helper->checkUpdate(true, false);
        QTest::qWait(200);
        QCOMPARE(server().requestCount(), requests);
        // One warning for each of the two calls, the silent one included. The toast can come only
        // from the first, as the second is silent.
        QCOMPARE(countLines(takeLog(), "正在下载中"), 2);
        QCOMPARE(toastText(), QString("已有下载任务"));
    }

    // The installer lands in Downloads and is handed on only with the offer's
    // checksum; everything else ends in downloadStop and leaves no file.
    void installerDownload_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("complete");
        QTest::newRow("offered checksum") << md5Of(kInstaller) << 200 << true;
        // Hexadecimal digits are compared without regard to case.
        QTest::newRow("offered checksum, upper case") << md5Of(kInstaller).toUpper() << 200 << true;
        QTest::newRow("wrong checksum") << md5Of("other") << 200 << false;
        // An offer without a checksum is refused; it does not count as permission to skip the
        // check.
        QTest::newRow("no checksum") << QString() << 200 << false;
        QTest::newRow("404") << md5Of(kInstaller) << 404 << false;
    }
    void installerDownload()
    {
        QFETCH(QString, md5);
        QFETCH(int, status);
        QFETCH(bool, complete);
        server().setReply("/files/setup.exe",
                          HttpScriptedReply::text(status == 200 ? kInstaller : "Not Found", status));
        offerInstaller(md5);
        QSignalSpy completed(helper, &UpgradeHelper::downloadComplete);
        QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
        QSignalSpy progress(helper, &UpgradeHelper::downloadProgress);
        helper->download();
        // Waiting for the sum lets success and failure share one wait and end it at once either
        // way. The count is compared again 100 ms later to catch a second signal, such as a stop
        // following a completion.
        QTRY_COMPARE(completed.size() + stopped.size(), 1);
        QTest::qWait(100);
        QCOMPARE(completed.size() + stopped.size(), 1);
        const QString path = downloads + "/Corvane-win-2.0.1.exe";
        // The path is set in the failing rows too, although no file is left there.
        QCOMPARE(helper->filePath(), path);
        if (complete) {
            QCOMPARE(completed.at(0).at(0).toString(), path);
            QCOMPARE(TestSupport::readFile(path), kInstaller);
            QVERIFY(!progress.isEmpty());
            // The fraction runs up to 1.0, so the last report stands for the whole file.
            QCOMPARE(progress.last().at(0).toDouble(), 1.0);
        } else {
            QVERIFY(!stopped.at(0).at(0).toString().isEmpty());
            QCOMPARE(entriesOf(downloads), QStringList());
        }
    }

    // Without an announced size no fraction is reported.
    void progressNeedsAKnownSize()
    {
        HttpScriptedReply unsized = HttpScriptedReply::text(kInstaller);
        // Without Content-Length Qt gives the total as -1, and dividing by it would yield a
        // negative fraction. The body comes in six pieces, five of 1000 bytes and one of 13, so
        // there are several occasions on which a wrong report could be sent.
        unsized.noContentLength = true;
        unsized.chunkSize = 1000;
        server().setReply("/files/setup.exe", unsized);
        offerInstaller(md5Of(kInstaller));
        QSignalSpy completed(helper, &UpgradeHelper::downloadComplete);
        QSignalSpy progress(helper, &UpgradeHelper::downloadProgress);
        helper->download();
        QVERIFY(completed.wait());
        QCOMPARE(progress.size(), 0);
    }

    // Stopping aborts the transfer, deletes what arrived and says so once.
    void stopDeletesThePartialFile()
    {
        HttpScriptedReply slow = HttpScriptedReply::text(kInstaller);
        // Ten pieces of 500 bytes and one of 13, 100 ms apart, take about a second, so the stop
        // after the first progress report falls in the middle of the transfer.
        slow.chunkSize = 500;
        slow.chunkDelayMs = 100;
        server().setReply("/files/setup.exe", slow);
        offerInstaller(md5Of(kInstaller));
        QSignalSpy progress(helper, &UpgradeHelper::downloadProgress);
        QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
        QSignalSpy completed(helper, &UpgradeHelper::downloadComplete);
        helper->download();
        QVERIFY(progress.wait());
        helper->stopDownload();
        // Compared without waiting: the signal has to be sent from within stopDownload(). The
        // removal of the file may follow later and is therefore polled for.
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.at(0).at(0).toString(), QString("下载已终止"));
        QVERIFY(!helper->isDownloading());
        QTRY_COMPARE(entriesOf(downloads), QStringList());
        // An aborted transfer can still report its end afterwards; that must become neither a
        // second stop nor a completion.
        QTest::qWait(300);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(completed.size(), 0);
        // A stop with nothing running does nothing.
        helper->stopDownload();
        QCOMPARE(stopped.size(), 1);
    }

    // An installer already in the Downloads folder under the same name stays
    // as it was when the new download fails, is refused or is stopped, and is
    // replaced by one that passes its check.
    void existingInstallerStays_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("wrong checksum") << md5Of("other") << 200 << false << false;
        QTest::newRow("404") << md5Of(kInstaller) << 404 << false << false;
        QTest::newRow("stopped") << md5Of(kInstaller) << 200 << true << false;
        QTest::newRow("verified") << md5Of(kInstaller) << 200 << false << true;
    }
    void existingInstallerStays()
    {
        QFETCH(QString, md5);
        QFETCH(int, status);
        QFETCH(bool, stop);
        QFETCH(bool, replaced);
        HttpScriptedReply file = HttpScriptedReply::text(status == 200 ? kInstaller : "Not Found", status);
        // Only the stopped row needs a slow transfer; otherwise the download could be over before
        // the stop reaches it.
        if (stop) {
            file.chunkSize = 500;
            file.chunkDelayMs = 100;
        }
        server().setReply("/files/setup.exe", file);
        const QString path = downloads + "/Corvane-win-2.0.1.exe";
        const QByteArray earlier("MZ the earlier installer");
        // The file has exactly the name the download will use. Bytes written straight to that name
        // would destroy this content in the three rows that do not replace it.
        TestSupport::writeFile(path, earlier);
        offerInstaller(md5);
        QSignalSpy completed(helper, &UpgradeHelper::downloadComplete);
        QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
        QSignalSpy progress(helper, &UpgradeHelper::downloadProgress);
        helper->download();
        if (stop) {
            QVERIFY(progress.wait());
            helper->stopDownload();
        }
        QTRY_COMPARE(completed.size() + stopped.size(), 1);
        QCOMPARE(completed.size(), replaced ? 1 : 0);
        // The single entry shows two things: the installer is still there, and no partial file has
        // been left beside it. The content below then tells which of the two installers it is.
        QTRY_COMPARE(entriesOf(downloads), QStringList{"Corvane-win-2.0.1.exe"});
        QCOMPARE(TestSupport::readFile(path), replaced ? kInstaller : earlier);
    }

    // A package offer after the installer offer does not change what the
    // dialog's download fetches or checks.
    void packageOfferKeepsTheInstaller()
    {
        server().setReply("/files/setup.exe", HttpScriptedReply::text(kInstaller));
        offerInstaller(md5Of(kInstaller));
        server().setReply("/files/pkg.zip", HttpScriptedReply::text("package"));
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(QJsonObject())));
        server().enqueue(
            kCheckPath,
            HttpScriptedReply::json(reply(QJsonObject{
                {"url", server().url("/files/pkg.zip")}, {"version", "1.5.1"}, {"md5", md5Of("package")}})));
        helper->checkUpdate(true, true);
        // The file is waited for first because isDownloading() is also false before the package
        // download has begun; asking that alone could let the test run ahead.
        QTRY_VERIFY(QFile::exists(backend->app.filePath("/Cache/Corvane-win-1.5.1.zip")));
        QTRY_VERIFY(!helper->isDownloading());
        // The package's checksum must not take the place of the installer's, or the download below
        // would be checked against the wrong file and refused.
        QCOMPARE(helper->offerMd5(), md5Of(kInstaller));
        QSignalSpy completed(helper, &UpgradeHelper::downloadComplete);
        helper->download();
        QVERIFY(completed.wait());
        QCOMPARE(completed.at(0).at(0).toString(), downloads + "/Corvane-win-2.0.1.exe");
    }

    // The offered version and URL only fill in a name in the folder.
    void namesFromTheBackend_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "2.0.1"
                               << "http://h/d/setup.exe"
                               << "Corvane-win-2.0.1.exe";
        // The suffix is taken from the path alone. A search for the last dot in the whole URL
        // would find ".c" in the query.
        QTest::newRow("query ignored") << "2.0.1"
                                       << "http://h/setup.exe?sig=a/b.c"
                                       << "Corvane-win-2.0.1.exe";
        // Slashes are dropped and dots kept: three times ".." and "tmp", "evil" become
        // "......tmpevil", which no longer names another folder.
        QTest::newRow("climbing version") << "../../../tmp/evil"
                                          << "http://h/s.exe"
                                          << "Corvane-win-......tmpevil.exe";
        // Backslash, blank and slash all go, so 2.0\1 /x becomes 2.01x.
        QTest::newRow("separators and blanks") << "2.0\\1 /x"
                                               << "http://h/s.zip"
                                               << "Corvane-win-2.01x.zip";
        // Of the URL only the suffix is used, so whatever its path decodes to cannot reach the
        // name.
        QTest::newRow("encoded climb in URL") << "1"
                                              << "http://h/..%2F..%2Fevil.sh"
                                              << "Corvane-win-1.sh";
        // A suffix that is too long is left out whole, not cut short.
        QTest::newRow("long suffix") << "1"
                                     << "http://h/setup.executable"
                                     << "Corvane-win-1";
        QTest::newRow("no suffix") << "1"
                                   << "http://h/download"
                                   << "Corvane-win-1";
        // %20 stands for a blank, and a suffix containing one is left out as well.
        QTest::newRow("suffix with a blank") << "1"
                                             << "http://h/a.e%20xe"
                                             << "Corvane-win-1";
    }
    void namesFromTheBackend()
    {
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(QString, name);
        // A static function that depends on its arguments alone, so these rows need no offer and
        // no transfer.
        QCOMPARE(UpgradeHelper::downloadName("Corvane", "win", version, url), name);
    }

    // Takes the climbing names through the whole chain, from the offer to the file on disk, where
    // namesFromTheBackend looks at the name alone.
    void hostileOfferStaysInDownloads()
    {
        // Set as the default so that the installer is served however the encoded slashes in the
        // requested path are read.
        server().setDefaultReply(HttpScriptedReply::text(kInstaller));
        QJsonObject offer = installerOffer(md5Of(kInstaller), "/files/..%2F..%2Fsetup.exe");
        // Replaces the version 2.0.1 that installerOffer() put in.
        offer.insert("version", "../../../../outside");
        server().enqueue(kCheckPath, HttpScriptedReply::json(reply(offer)));
        QSignalSpy offered(helper, &UpgradeHelper::newVersion);
        helper->checkUpdate(true, false);
        QVERIFY(offered.wait());
        QSignalSpy completed(helper, &UpgradeHelper::downloadComplete);
        helper->download();
        QVERIFY(completed.wait());
        const QFileInfo file(completed.at(0).at(0).toString());
        QCOMPARE(file.absolutePath(), QFileInfo(downloads).absoluteFilePath());
        // The file must be the only entry and lie directly in the folder, so a subfolder made from
        // the version would fail here too.
        QCOMPARE(entriesOf(downloads), QStringList{file.fileName()});
    }

    // No offer to download: a failure the dialog hears of.
    void installerWithoutAddress()
    {
        // Stored directly, without a query, and in place of any offer an earlier test left in the
        // helper. It has a version but no URL.
        helper->storeOffer(QJsonObject{{"version", "2.0.1"}});
        QSignalSpy stopped(helper, &UpgradeHelper::downloadStop);
        helper->download();
        // The failure is reported before download() returns, so there is nothing to wait for.
        QCOMPARE(stopped.size(), 1);
        QVERIFY(countLines(takeLog(), "下载地址为空!") > 0);
    }

    // Web-UI packages are only noticed when newer than the tab's version.
    void webPackages_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("noticed");
        QTest::newRow("newer") << "1.1.9"
                               << "1.2.0" << true;
        QTest::newRow("same") << "1.2.0"
                              << "1.2.0" << false;
        // Fewer parts do not make a version older: 1.3 is above 1.2.0 because 3 is compared with
        // 2.
        QTest::newRow("older") << "1.3"
                               << "1.2.0" << false;
        QTest::newRow("not a version") << "1.1"
                                       << "next" << false;
    }
    void webPackages()
    {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(bool, noticed);
        // The reply holds packages for several apps under their ids. The other app's 9.9 is above
        // each current version in the rows, so it would be noticed if the id were not respected.
        const QJsonObject datas{{"other-app", QJsonObject{{"url", "http://h/other.zip"}, {"version", "9.9"}}},
                                {"tab-app", QJsonObject{{"url", "http://h/tab.zip"}, {"version", offered}}}};
        server().enqueue(kH5Path, HttpScriptedReply::json(reply(datas)));
        helper->checkH5Update(0x1a2b, 0x3c, 12, "tab-app", current);
        QVERIFY(server().waitForRequests(1));
        QStringList log;
        // The request's arrival does not mean its reply has been handled, so the log line is
        // waited for before the counts are taken.
        QTRY_VERIFY(TestSupport::linesSoFar(log, "[CheckH5Update]") > 0);
        QCOMPARE(countLines(log, "UpgradeHelper::downloadH5: \"http://h/tab.zip\""), noticed ? 1 : 0);
        QCOMPARE(countLines(log, "downloadUrl: \"http://h/other.zip\""), 0);
        // The tab's own offer is logged in each row, also when it is not newer. This shows that
        // the entry was found, so a count of 0 for downloadH5 comes from the version comparison.
        QCOMPARE(countLines(log, "downloadUrl: \"http://h/tab.zip\""), 1);
        // Even a newer package starts no download here.
        QVERIFY(!helper->isDownloading());
    }
};

CORVANE_TEST_GUI_MAIN(TestUpgradeCheck)
#include "tst_upgradecheck.moc"
