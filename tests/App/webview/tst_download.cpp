// The view's file downloader against a loopback HTTP server: one GET, redirects,
// answers without a length, error statuses, targets that cannot be written,
// and the progress dialog that follows it.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/Download.h"

#include <QProgressDialog>
#include <QSignalSpy>

using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

// Each test case builds its own view, directory scope or HTTP server as needed, then reads the
// result from three sides: the signals the view emitted, the bytes left on disk and the state of
// the downloader. Transfers finish asynchronously, so results are checked only after Run::wait()
// has returned true.
class tst_Download : public QObject
{
    Q_OBJECT

    struct Run
    {
        // A QSignalSpy records only what is emitted after it was built, so a Run has to exist
        // before startDownload() is called. Otherwise signals sent from inside that call would be
        // missed.
        explicit Run(CefViewWidget& view)
            : start(&view, &CefViewWidget::downloadStart),
              update(&view, &CefViewWidget::downloadUpdate),
              stop(&view, &CefViewWidget::downloadStop),
              error(&view, &CefViewWidget::downloadError)
        {}
        // Until the download stopped or failed.
        bool wait()
        {
            // The condition is tested before any waiting, so a signal that already arrived ends
            // the wait at once. After 10 seconds without either signal the result is false and the
            // QVERIFY around it fails the test.
            return QTest::qWaitFor([this] { return !stop.isEmpty() || !error.isEmpty(); }, 10000);
        }
        // Takes the first argument of the first error signal; later errors are not looked at. A
        // null string means that no error was signalled.
        QString errorText() const { return error.isEmpty() ? QString() : error.first().first().toString(); }

        QSignalSpy start;
        QSignalSpy update;
        QSignalSpy stop;
        QSignalSpy error;
    };

    // Byte i is the letter at i % 26, so a gap in the data shows up in a comparison. Losing one
    // chunk of 16384 bytes, for example, shifts the remaining letters by 4, because 16384 = 630 *
    // 26 + 4.
    QByteArray payload(int size) const
    {
        // The bytes start out undefined, which is fine only because the loop below writes every
        // index from 0 to size - 1.
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        return bytes;
    }

private slots:
    void init() { TestSupport::installLogCollector(QsLogging::InfoLevel); }

    // The default suffix is added only when the last path component has none. A dot in a folder
    // name does not count: /tmp/v1.2/report still becomes report.pdf.
    void fileLocation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no suffix") << "/tmp/report"
                                   << "/tmp/report.pdf";
        QTest::newRow("own suffix") << "/tmp/report.txt"
                                    << "/tmp/report.txt";
        QTest::newRow("dot folder") << "/tmp/v1.2/report"
                                    << "/tmp/v1.2/report.pdf";
    }
    void fileLocation()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        CefViewWidget view(QString(), nullptr, nullptr);
        view.downloader()->setFileLocation(path, "pdf");
        QCOMPARE(view.downloader()->fileName(), expected);
    }

    void oneGetWritesTheFile_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("redirect");
        QTest::newRow("length") << true << false;
        QTest::newRow("no length") << false << false;
        QTest::newRow("redirected") << true << true;
    }
    void oneGetWritesTheFile()
    {
        QFETCH(bool, withLength);
        QFETCH(bool, redirect);
        TestSupport::AppDirScope dir;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Large enough to need several pieces: at 16384 bytes per chunk, 200000 bytes make 12 full
        // chunks and one of 3392. The check for more than one update signal relies on this.
        const QByteArray body = payload(200000);
        HttpScriptedReply file = HttpScriptedReply::text(body);
        file.noContentLength = !withLength;
        file.chunkSize = 16384;
        server.setReply("/files/report.pdf", file);
        HttpScriptedReply moved;
        // Registered in every row, but requested only when redirect is true. That row then costs
        // two requests, one for the old path and one for the new.
        moved.redirectTo = server.url("/files/report.pdf").toUtf8();
        server.setReply("/old/report.pdf", moved);

        CefViewWidget view(QString(), nullptr, nullptr);
        Run run(view);
        // The path has no suffix, so the file is expected under /report.pdf further down.
        view.downloader()->setFileLocation(dir.filePath("/report"), "pdf");
        QVERIFY(
            view.downloader()->startDownload(server.url(redirect ? "/old/report.pdf" : "/files/report.pdf")));
        // Checked before wait() lets events run, so the flag must already be set when
        // startDownload() returns.
        QVERIFY(view.downloader()->isBusy());
        QVERIFY(run.wait());

        // Compared first because QCOMPARE leaves the test at the first mismatch. A failed download
        // then reports its error text rather than just a wrong signal count.
        QCOMPARE(run.errorText(), QString());
        QCOMPARE(run.stop.size(), 1);
        QCOMPARE(run.start.size(), 1);
        QCOMPARE(TestSupport::readFile(dir.filePath("/report.pdf")), body);
        QCOMPARE(view.downloader()->storedSize(), qint64(body.size()));
        QVERIFY(!view.downloader()->isBusy());
        // Every request is a GET and the file travelled once.
        QCOMPARE(server.requestCount(), redirect ? 2 : 1);
        for (const auto& request : server.requests())
            QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(run.update.size() > 1);
        const QList<QVariant> last = run.update.last();
        // Argument 1 is the announced total and argument 2 the bytes received so far. Without a
        // Content-Length the total stays 0, so the last update carries 0 and 200000 instead of
        // 200000 twice.
        QCOMPARE(last[1].toInt(), withLength ? body.size() : 0);
        QCOMPARE(last[2].toInt(), body.size());

        // The dialog went with the progress and closed at the end.
        QVERIFY(view.progressDialog());
        QVERIFY(!view.progressDialog()->isVisible());
        QVERIFY(!view.isRaisingProgress());
    }

    // Status 204 is in the success range but brings no content, and the downloader is expected to
    // report it as an error that names the number.
    void failuresKeepTheTarget_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("404") << 404 << false << "Not Found";
        QTest::newRow("500") << 500 << false << "Internal Server Error";
        QTest::newRow("204") << 204 << false << "204";
        QTest::newRow("cut short") << 200 << true << "";
    }
    void failuresKeepTheTarget()
    {
        QFETCH(int, status);
        QFETCH(bool, truncated);
        QFETCH(QString, errorPart);
        TestSupport::AppDirScope dir;
        const QString target = dir.filePath("/report.pdf");
        // The target exists beforehand, so the test can tell whether a failed transfer emptied it,
        // replaced it or wrote the server's error page into it.
        QVERIFY(TestSupport::writeFile(target, "the old file"));
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        HttpScriptedReply reply = HttpScriptedReply::text("<html>error page</html>", status);
        if (truncated) {
            // Promises more than it sends, then closes.
            reply.noContentLength = true;
            // With the automatic header switched off, this is the length the client sees: 5000
            // bytes promised, 23 sent.
            reply.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("5000")));
        }
        server.setReply("/report.pdf", reply);

        CefViewWidget view(QString(), nullptr, nullptr);
        Run run(view);
        view.downloader()->setFileLocation(target, "pdf");
        view.downloader()->startDownload(server.url("/report.pdf"));
        QVERIFY(run.wait());

        QCOMPARE(run.stop.size(), 0);
        QVERIFY2(run.errorText().contains(errorPart), qPrintable(run.errorText()));
        QCOMPARE(TestSupport::readFile(target), QByteArray("the old file"));
        // Hidden files are listed too, so a leftover partial file fails the test even if its name
        // starts with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
        QVERIFY(!view.downloader()->isBusy());

        // The dialog shows the error and stays, but stops pushing itself forward.
        QVERIFY(view.progressDialog());
        QVERIFY(view.progressDialog()->isVisible());
        QVERIFY(view.progressDialog()->labelText().startsWith(QStringLiteral("下载出错：")));
        QVERIFY(!view.isRaisingProgress());
    }

    void unwritableTarget()
    {
        TestSupport::AppDirScope dir;
        // A regular file takes the place of the parent folder, so /plain/a.zip cannot be created
        // whatever rights the user running the test has.
        QVERIFY(TestSupport::writeFile(dir.filePath("/plain"), "a file, not a folder"));
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/a.zip", HttpScriptedReply::text(payload(1000)));

        CefViewWidget view(QString(), nullptr, nullptr);
        Run run(view);
        view.downloader()->setFileLocation(dir.filePath("/plain/a.zip"), "zip");
        view.downloader()->startDownload(server.url("/a.zip"));
        QVERIFY(run.wait());
        QCOMPARE(run.stop.size(), 0);
        QVERIFY2(run.errorText().contains("cannot write"), qPrintable(run.errorText()));
        QCOMPARE(TestSupport::readFile(dir.filePath("/plain")), QByteArray("a file, not a folder"));
    }

    void refusedStarts()
    {
        TestSupport::AppDirScope dir;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        HttpScriptedReply slow = HttpScriptedReply::text(payload(1000));
        // Holds the answer back so that the first download is still under way when the second
        // start is tried.
        slow.delayMs = 300;
        server.setReply("/a.zip", slow);

        CefViewWidget view(QString(), nullptr, nullptr);
        Run run(view);
        view.downloader()->setFileLocation(dir.filePath("/a.zip"), "zip");
        // A null address is refused by the return value alone, without a start signal.
        QVERIFY(!view.downloader()->startDownload(QString()));
        QCOMPARE(run.start.size(), 0);

        QVERIFY(view.downloader()->startDownload(server.url("/a.zip")));
        QVERIFY(!view.downloader()->startDownload(server.url("/a.zip"))); // busy
        QVERIFY(run.wait());
        QCOMPARE(run.start.size(), 1);
        QCOMPARE(server.requestCount(), 1);

        // Only web addresses: a page cannot copy local files this way.
        Run local(view);
        // Here the start returns true and the refusal comes as an error signal. It is counted
        // without waiting, so it has to be emitted before startDownload() returns.
        QVERIFY(view.downloader()->startDownload("file:///etc/hostname"));
        QCOMPARE(local.error.size(), 1);
        QVERIFY(!view.downloader()->isBusy());
    }

    void viewGoneMidTransfer()
    {
        TestSupport::AppDirScope dir;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // 100 chunks with 5 ms between them take about half a second, so the transfer is still
        // running when the view is destroyed some 50 ms after the request arrived.
        HttpScriptedReply file = HttpScriptedReply::text(payload(100000));
        file.chunkSize = 1000;
        file.chunkDelayMs = 5;
        server.setReply("/a.zip", file);
        {
            CefViewWidget view(QString(), nullptr, nullptr);
            view.downloader()->setFileLocation(dir.filePath("/a.zip"), "zip");
            view.downloader()->startDownload(server.url("/a.zip"));
            // Waits for the request to reach the server; otherwise the view could be destroyed
            // before any transfer had begun.
            QTRY_VERIFY(server.requestCount() == 1);
            QTest::qWait(50);
        }
        // Lets events run after the view is gone, so a late callback into the destroyed objects
        // would surface here and not in a later test.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(dir.filePath("/a.zip")));
    }
};

CORVANE_TEST_GUI_MAIN(tst_Download)
#include "tst_download.moc"
