// The firmware service against a backend and a file server on 127.0.0.1,
// with the main window base and the BLE plug-in Vasquen: the offer for a
// manual or an automatic check, the download into Downloads, its checksum,
// a failed or stopped transfer, and the file handed to the plug-in.
#include "LogCollector.h"
#include "MainWindowFixture.h"
#include "TestMain.h"
#include "UpgradeFixture.h"

#include "util/FirmwareUpgradeHelper.h"
#include "util/PluginLoader.h"

#include "BlueToothHelperInteface.h"

#include <QSignalSpy>

using TestSupport::countLines;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;
using TestSupport::takeLog;
using namespace UpgradeTest;

namespace {

const char kComparePath[] = "/api/api-product/firmwareManagement/compareVersion";
// The literal is split because a hex escape takes in the hex digits that follow it: in one piece,
// the F of "FW" would become part of the number. Three bytes and 3000 more make 3003.
const QByteArray kFirmware = QByteArray("\x7f"
                                        "FW") +
                             QByteArray(3000, '\x5a');

// Has the system's tool read the file from disk. It prints the digest, spaces and the path, so the
// text before the first space is the digest. A tool that does not start or finish gives an empty
// string, which no real digest equals.
QString md5sum(const QString& path)
{
    QProcess tool;
    tool.start("md5sum", {path});
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput()).section(' ', 0, 0);
}

// Asks the loaded plug-in which files it was given. The method is found by name at run time, so a
// rename in the plug-in shows up here as an empty list and not as a build error.
QVariantList recordedUpgrades()
{
    QVariantList upgrades;
    // The type named for the return value must be the one the plug-in's method declares, or Qt
    // refuses the call and the list stays empty.
    QMetaObject::invokeMethod(bleHelperLoader().instance, "firmwareUpgrades",
                              Q_RETURN_ARG(QVariantList, upgrades));
    return upgrades;
}

} // namespace

class TestFirmwareUpgrade : public QObject
{
    Q_OBJECT

    // One folder for the run: the plug-in loads from it once.
    TestSupport::AppDirScope app;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<TestMainWindow> window;
    QString downloads;
    // The same service object serves all tests here, so a transfer left running by one would reach
    // into the next; cleanup() stops it.
    FirmwareUpgradeHelper* helper = FirmwareUpgradeHelper::instance();

    // The address comes from the running server, so this works only between init() and cleanup().
    QJsonObject offer(const QString& md5, const QString& path = "/fw/image.bin")
    {
        return QJsonObject{{"url", server->url(path)}, {"version", "3.1"}, {"title", "FW 3.1"}, {"md5", md5}};
    }

    // A manual check that finds the offer.
    void findOffer(const QString& md5, const QString& path = "/fw/image.bin")
    {
        // The reply is queued before the check is sent. The code "0" as text marks a usable reply;
        // noOffer() shows that 1 is refused as text and as a number.
        server->enqueue(kComparePath, HttpScriptedReply::json(reply(offer(md5, path), "0")));
        QSignalSpy offered(helper, &FirmwareUpgradeHelper::newVersion);
        // 12 is the model and 7 the installed firmware version. The model comes back in the name
        // of the downloaded file. As a manual check it would be announced even with upgrades
        // ignored.
        helper->checkFirmware(12, 7, true);
        QVERIFY(offered.wait(5000));
    }

private slots:
    void initTestCase()
    {
        // The plug-in has to lie in the application folder before the loader is first asked for
        // its instance, at the end of this function.
        QVERIFY(QFile::copy(QStringLiteral(VASQUEN_PLUGIN), app.filePath("/libVasquen.so")));
        app.makeDir("/config");
        TestSupport::installLogCollector(QsLogging::TraceLevel);
        QVERIFY(bleHelperLoader().instance);
    }

    void init()
    {
        server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(server->listen());
        // The server is new for each test, so its address has to be written to the settings again
        // before a check is made.
        Configurations::instance().appServer = server->hostAndPort();
        Configurations::instance().ignoreFirmwareUpgrade = false;
        downloads = freshDownloads();
        // A global that an offer sets. Left set by an earlier test, it would satisfy the wait in
        // offerManualOrAutomatic() at once and fail noOffer().
        newFirmwareFound = false;
        window = std::make_unique<TestMainWindow>();
        // The plug-in instance outlives the single test, and the tests compare its whole list of
        // upgrades, so they need to start from an empty one.
        QMetaObject::invokeMethod(bleHelperLoader().instance, "clearScript");
        takeLog();
    }

    void cleanup()
    {
        // Stopped first, while the window and the server it works with still exist. A test that
        // failed half-way may have left a transfer running; with none running the call does
        // nothing harmful.
        helper->stopDownload();
        window.reset();
        server.reset();
    }

    // An offer always sets the flag and the page prompt; the dialog opens for
    // a manual check, and for an automatic one unless upgrades are ignored.
    void offerManualOrAutomatic_data()
    {
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("dialog");
        // The dialog is expected when the check is manual or upgrades are not ignored. The fourth
        // combination, manual and not ignored, is the one findOffer() uses.
        QTest::newRow("automatic") << false << false << true;
        QTest::newRow("automatic, ignored") << true << false << false;
        QTest::newRow("manual, ignored") << true << true << true;
    }
    void offerManualOrAutomatic()
    {
        QFETCH(bool, ignored);
        QFETCH(bool, manual);
        QFETCH(bool, dialog);
        Configurations::instance().ignoreFirmwareUpgrade = ignored;
        server->enqueue(kComparePath, HttpScriptedReply::json(reply(offer("abc"), "0")));
        QSignalSpy offered(helper, &FirmwareUpgradeHelper::newVersion);
        helper->checkFirmware(12, 7, manual);
        QVERIFY(server->waitForRequests(1, 5000));
        QTRY_VERIFY(newFirmwareFound);
        // The flag can be set before the rest has happened. The pause gives an unwanted signal
        // time to arrive, so that a count of 0 means something.
        QTest::qWait(100);
        QCOMPARE(server->lastRequest().query.queryItemValue("model"), QString("12"));
        QCOMPARE(server->lastRequest().query.queryItemValue("firmwareVersion"), QString("7"));
        QCOMPARE(helper->lastFirmwareVersion(), 7);
        QCOMPARE(window->firmwarePrompts, QList<int>{1});
        QCOMPARE(offered.size(), dialog ? 1 : 0);
        if (dialog) {
            // The third argument is empty because the offer holds just url, version, title and
            // md5.
            QCOMPARE(offered.at(0), (QVariantList{"3.1", "FW 3.1", ""}));
            QVERIFY(window->firmwareDialog());
        }
    }

    // Replies without an offer leave everything as it was.
    void noOffer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        // The code is the good one, but the data is a text where an offer would be an object.
        QTest::newRow("text datas") << reply("已是最新固件", "0") << "[CheckFirmware] info: ";
        QTest::newRow("code 1") << reply(QJsonObject{{"url", "http://h/f.bin"}, {"version", "9"}}, "1")
                                << "Code:";
        QTest::newRow("numeric code 1")
            << reply(QJsonObject{{"url", "http://h/f.bin"}, {"version", "9"}}, 1) << "Code:";
        QTest::newRow("not JSON") << QByteArray("<html/>") << "[CheckFirmware] response ";
    }
    void noOffer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        server->enqueue(kComparePath, HttpScriptedReply::json(body));
        QSignalSpy offered(helper, &FirmwareUpgradeHelper::newVersion);
        helper->checkFirmware(12, 7, true);
        QVERIFY(server->waitForRequests(1, 5000));
        QStringList log;
        // Waits for the log line of this row's own branch, so the checks below run after the reply
        // was handled and not merely sent.
        QTRY_VERIFY(TestSupport::linesSoFar(log, logged) > 0);
        QTest::qWait(100);
        QCOMPARE(offered.size(), 0);
        QVERIFY(!newFirmwareFound);
        QVERIFY(window->firmwarePrompts.isEmpty());
    }

    // A verified file goes through the main window to the BLE plug-in.
    void verifiedFileGoesToThePlugin()
    {
        server->setReply("/fw/image.bin", HttpScriptedReply::text(kFirmware));
        findOffer(md5Of(kFirmware));
        QSignalSpy completed(helper, &FirmwareUpgradeHelper::downloadComplete);
        QSignalSpy tips(helper, &FirmwareUpgradeHelper::messageTip);
        helper->download();
        QVERIFY(completed.wait());
        // The name is made of the model 12 and the offered version 3.1; the image.bin of the
        // address plays no part.
        const QString path = downloads + "/12-firmware-3.1.bin";
        QCOMPARE(completed.at(0), (QVariantList{path, kFirmware.size()}));
        QCOMPARE(md5sum(path), md5Of(kFirmware));
        QCOMPARE(tips.size(), 0);
        QCOMPARE(recordedUpgrades(), (QVariantList{QVariantMap{{"path", path}, {"size", kFirmware.size()}}}));
    }

    // Only a whole file with the offered, non-empty checksum is handed on.
    void unverifiedFileStaysHere_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("md5");
        QTest::newRow("wrong checksum") << kFirmware << md5Of("other");
        QTest::newRow("no checksum") << kFirmware << QString();
        // The checksum matches here, so the file can be refused for nothing but being empty.
        QTest::newRow("empty file, its checksum") << QByteArray() << md5Of(QByteArray());
    }
    void unverifiedFileStaysHere()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, md5);
        server->setReply("/fw/image.bin", HttpScriptedReply::text(file));
        findOffer(md5);
        QSignalSpy completed(helper, &FirmwareUpgradeHelper::downloadComplete);
        QSignalSpy tips(helper, &FirmwareUpgradeHelper::messageTip);
        helper->download();
        QVERIFY(tips.wait());
        QTest::qWait(100);
        QCOMPARE(tips.size(), 1);
        // -1 stands for a failed verification, apart from the network error codes that
        // failedTransfer() expects.
        QCOMPARE(tips.at(0).at(0).toInt(), -1);
        QCOMPARE(completed.size(), 0);
        QCOMPARE(window->firmwareDialog()->messageTip(), QString("固件校验失败"));
        QVERIFY(recordedUpgrades().isEmpty());
        // Refused bytes are not kept.
        QCOMPARE(entriesOf(downloads), QStringList());
    }

    // A failed transfer says so once, with the client's code, and never hands
    // on what an earlier download left at the same place.
    void failedTransfer()
    {
        server->setReply("/fw/image.bin", HttpScriptedReply::text(kFirmware));
        findOffer(md5Of(kFirmware));
        QSignalSpy completed(helper, &FirmwareUpgradeHelper::downloadComplete);
        helper->download();
        QVERIFY(completed.wait());

        // The offer found above stays in force: the second and third downloads use it without a
        // new check, and just the server's answer changes.
        server->setReply("/fw/image.bin", HttpScriptedReply::text("gone", 404));
        QSignalSpy tips(helper, &FirmwareUpgradeHelper::messageTip);
        helper->download();
        QVERIFY(tips.wait());
        QTest::qWait(200);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), int(QNetworkReply::ContentNotFoundError));
        // Still the one completion of the first download.
        QCOMPARE(completed.size(), 1);
        QVERIFY(countLines(takeLog(), "download firmware failed ") > 0);

        // The next download that completes with a wrong checksum: -1.
        server->setReply("/fw/image.bin", HttpScriptedReply::text("tampered"));
        helper->download();
        QTRY_COMPARE(tips.size(), 2);
        QCOMPARE(tips.at(1).at(0).toInt(), -1);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(recordedUpgrades().size(), 1);
        // Neither failure touched the verified file of the first download.
        QCOMPARE(TestSupport::readFile(downloads + "/12-firmware-3.1.bin"), kFirmware);
        QCOMPARE(entriesOf(downloads), QStringList{"12-firmware-3.1.bin"});
    }

    void stopDownload()
    {
        HttpScriptedReply slow = HttpScriptedReply::text(kFirmware);
        // 3003 bytes in pieces of 300 make 11 pieces, 100 ms apart, so the transfer lasts about a
        // second and the stop after some 300 ms falls in its middle.
        slow.chunkSize = 300;
        slow.chunkDelayMs = 100;
        server->setReply("/fw/image.bin", slow);
        findOffer(md5Of(kFirmware));
        QSignalSpy completed(helper, &FirmwareUpgradeHelper::downloadComplete);
        QSignalSpy tips(helper, &FirmwareUpgradeHelper::messageTip);
        helper->download();
        QVERIFY(helper->isDownloading());
        // A second call during a transfer is logged and starts nothing.
        helper->download();
        QVERIFY(countLines(takeLog(), "already downloading") > 0);
        QTest::qWait(300);
        helper->stopDownload();
        QVERIFY(!helper->isDownloading());
        // Polled, since the partial file need not be gone the moment stopDownload() returns.
        QTRY_COMPARE(entriesOf(downloads), QStringList());
        QTest::qWait(300);
        // Being stopped is neither a success nor a failure, so neither signal may come, even after
        // a further pause.
        QCOMPARE(completed.size() + tips.size(), 0);
        helper->stopDownload();
    }

    void downloadWithoutOffer()
    {
        // An offer without an address is still announced; it is download() that refuses it, before
        // any transfer begins.
        server->enqueue(kComparePath, HttpScriptedReply::json(reply(QJsonObject{{"version", "4"}}, "0")));
        QSignalSpy offered(helper, &FirmwareUpgradeHelper::newVersion);
        helper->checkFirmware(12, 7, true);
        QVERIFY(offered.wait(5000));
        helper->download();
        QVERIFY(!helper->isDownloading());
        QVERIFY(countLines(takeLog(), "下载地址为空!") > 0);
    }
};

CORVANE_TEST_GUI_MAIN(TestFirmwareUpgrade)
#include "tst_firmwareupgrade.moc"
