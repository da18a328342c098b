// The recording routes over the program's own recording table, with loopback
// servers as the backend and the object store: the list and its paging, a
// retry that uploads the WAV file and submits the record (its body and
// device token exact), its failures, and deletion with the backend's copy.

#include "../util/ReportFixture.h"

#include "DeviceRouteFixture.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/client/QxDbClient.h"
#include "util/crypto/QAESEncryption.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;
using TestSupport::takeLog;

namespace {

// The scripted replies are registered under this exact text, so its spelling has to match the path
// that the route requests.
const char kSubmitPath[] = "/api/api-product/irecordShare/editiorSaveRecord";
// Differs on purpose from the address that uploads go to, so the test can tell whether the
// submitted address was built from the public base or from the upload base.
const char kPublicBase[] = "https://rec.store.example.com";
// 24 bytes long, the key size that AES-192 requires. The same bytes are written to the settings as
// Engine/Key, so the program can undo enciphered().
const QByteArray kRegistryKey = "Corvane-test-registry-k1";
// As device login keeps it: no scheme word, not only ASCII.
const QString kDeviceToken = QStringLiteral("dv-7f3a.设备-token");

// Gives a secret the form in which the settings hold it: UTF-8, AES-192 in ECB mode with PKCS7
// padding, then Base64. Mode, padding and key must agree with the reading side, or the upload
// would be signed with a wrong secret.
QString enciphered(const QString& plain)
{
    const QAESEncryption aes(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
    return QString::fromLatin1(aes.encode(plain.toUtf8(), kRegistryKey).toBase64());
}

// Inserts datas as raw JSON, so the caller has to pass a valid value. submitReply("{}") gives a
// successful envelope whose "datas" is an empty object.
QByteArray submitReply(const QByteArray& datas)
{
    return R"({"resp_code":0,"resp_msg":"ok","datas":)" + datas + "}";
}

// Derives the fields from createTime, so rows can be told apart without a table of values: 1011
// gives duration "11" and the path "/rec/1011.wav". The content has a line break and Chinese text
// so that both have to survive the database and JSON.
RecordDataVO fixtureRow(qint64 createTime, const QString& filePath = QString(),
                        const QString& code = QString())
{
    RecordDataVO r;
    r.time = QDateTime::fromSecsSinceEpoch(createTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    r.duration = QString::number(createTime % 50);
    r.content = QStringLiteral("第%1段\n转写").arg(createTime);
    r.code = code;
    r.filePath = filePath.isEmpty() ? QStringLiteral("/rec/%1.wav").arg(createTime) : filePath;
    r.createTime = createTime;
    return r;
}

// Reads the row back through the database client, so a test sees what was kept and not what the
// route claims.
RecordDataVO stored(qint64 createTime)
{
    RecordDataVO r;
    QxDbClient::instance()->fetchByCreateTime(r, createTime);
    return r;
}

// JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, far above a time
// in seconds.
QList<qint64> timestampsOf(const QJsonArray& array)
{
    QList<qint64> times;
    for (const QJsonValue& v : array)
        times << qint64(v.toObject().value("timestamp").toDouble());
    return times;
}

// Counts downwards and includes both ends, like the list with its newest row first: range(1014,
// 1010) has five values.
QList<qint64> range(qint64 from, qint64 downTo)
{
    QList<qint64> times;
    for (qint64 t = from; t >= downTo; --t)
        times << t;
    return times;
}

} // namespace

// The reply is used as a column type in retryFailures_data. The macro has to stand outside
// namespaces and before that use.
Q_DECLARE_METATYPE(TestSupport::HttpScriptedReply)

class tst_HandleRecord : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReportTest::Fixture> f;
    // Both servers live as long as the test object, because their addresses are written to the
    // settings once and stay in use for the run.
    LoopbackHttpServer backend;
    LoopbackHttpServer store;
    // What the store received by PUT, keyed by the request path without its leading slash. Filled
    // by the handler that init sets.
    QMap<QString, QByteArray> objects;

    // The QSettings object ends with the function, which writes the values out before the
    // configuration is loaded from the file.
    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(f->appDir.filePath("/config/quillet.ini"), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    // One row per createTime, 1000 to 1000 + count - 1.
    void fillTable(int count)
    {
        for (int i = 0; i < count; ++i) {
            // insert returns an error object, and one that is not valid means success. A failed
            // QVERIFY leaves this helper but not the test that called it.
            RecordDataVO r = fixtureRow(1000 + i);
            QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        }
    }
    // Makes a real recording with the sox command line tool, which must be installed: 0.3 seconds
    // of a 440 Hz tone, mono, 16 bits at 16000 Hz, so 4800 samples or 9600 bytes of sound. A
    // missing tool, a timeout or an error gives an empty path, which the callers check.
    QString writeWave(const QString& name)
    {
        const QString path = f->appDir.filePath("/record/" + name);
        // The folder has to exist first, because sox does not create it.
        QDir().mkpath(f->appDir.filePath("/record"));
        QProcess sox;
        sox.start("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", path, "synth", "0.3", "sine", "440"});
        return sox.waitForFinished(10000) && sox.exitCode() == 0 ? path : QString();
    }
    // Lines since init that hold the text; safe to ask repeatedly.
    int logged(const QString& text)
    {
        m_log += takeLog();
        return countLines(m_log, text);
    }
    // takeLog hands lines out once, so they are gathered here. Without that, a repeated count, as
    // in QTRY_COMPARE, would lose lines seen by an earlier attempt.
    QStringList m_log;
    // Looks at the scripts that were run in the fixture's view. The view lasts for the whole run
    // and init does not clear it, so the text has to belong to one test, such as a file path that
    // no other test reports.
    int errorEvents(const QString& text) const
    {
        int n = 0;
        for (const QString& script : f->view->scripts())
            n += script.contains("velto_event_error") && script.contains(text) ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        // The servers have to listen before the settings are written, because the addresses in
        // them are known only then.
        QVERIFY(backend.listen() && store.listen());
        // One application folder for the run: the table is opened once.
        f = std::make_unique<ReportTest::Fixture>();
        QDir().mkpath(f->appDir.filePath("/config"));
        // The upload base leads to the loopback store, while the public base is used for the
        // address in the submitted record. The secret is written enciphered under the key given
        // here as Engine/Key.
        writeSettings({{"Setting/AppServer", backend.hostAndPort()},
                       {"Engine/Key", QString::fromLatin1(kRegistryKey)},
                       {"Oss/Bucket", "rec"},
                       {"Oss/Endpoint", "store.example.com"},
                       {"Oss/AccessKeyId", "key-id"},
                       {"Oss/AccessKeySecret", enciphered("store-secret")},
                       {"Oss/UploadBase", store.baseUrl()},
                       {"Oss/PublicBaseUrl", kPublicBase}});
        Configurations::instance().load();
        QVERIFY(QxDbClient::instance()->database().isOpen());
        // Makes sure that the table is the one in the temporary application folder, before init
        // starts deleting rows from it.
        QCOMPARE(QxDbClient::instance()->database().databaseName(), f->appDir.filePath("/db/record.db"));
    }
    void cleanupTestCase()
    {
        // The current device belongs to the fixture, so the global pointer is cleared before the
        // fixture is destroyed.
        currentDevice = nullptr;
        f.reset();
    }
    void init()
    {
        // The database stays open between tests, so the rows are deleted instead of starting with
        // a new file.
        QSqlQuery(QxDbClient::instance()->database()).exec("DELETE FROM t_record");
        backend.clear();
        store.clear();
        objects.clear();
        // Set again before each test, since clear has just run and retryWithFailedUpload puts its
        // own handler in place. It keeps the body of a PUT and answers with a default reply.
        store.setHandler(QString(), [this](const HttpRecordedRequest& request) {
            if (request.method == "PUT")
                objects.insert(request.path.mid(1), request.body);
            return HttpScriptedReply();
        });
        // Token and current device are restored for each test, because retryWithoutDevice takes
        // the device away.
        f->device->loginToken = kDeviceToken;
        currentDevice = f->device.get();
        takeLog();
        m_log.clear();
    }

    // Of the two rows the later createTime must come first. A row known to the backend shows its
    // code as "id".
    void listElements()
    {
        RecordDataVO r = fixtureRow(1700000000, "/rec/a b.wav");
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        RecordDataVO kept = fixtureRow(1700000100, QString(), "srv-5");
        QVERIFY(!QxDbClient::instance()->insert(kept).isValid());
        const CefResult result = callRoute("record/getRecordList");
        QCOMPARE(result.request, QStringLiteral("record/getRecordList"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        const QJsonObject reply = objectOf(result.data);
        QCOMPARE(reply.value("totalNum").toInt(), 2);
        const QJsonObject newest = reply.value("array").toArray().at(0).toObject();
        const QJsonObject older = reply.value("array").toArray().at(1).toObject();
        QCOMPARE(newest.value("id").toString(), QStringLiteral("srv-5"));
        // The time as text, the number as the handle; never stored: id "".
        QCOMPARE(older, (QJsonObject{{"createTime", r.time},
                                     {"duration", r.duration},
                                     {"content", r.content},
                                     {"id", ""},
                                     {"filepath", "/rec/a b.wav"},
                                     {"timestamp", 1700000000.0}}));
    }

    // 25 rows, 1024 the newest.
    void listPages_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QList<qint64>>("timestamps");
        // The defaults are ten rows and page 1: of 1024 down to 1000, the first ten end at 1015.
        QTest::newRow("no parameters") << QStringList() << range(1024, 1015);
        // Two pages of five are skipped, 1024 to 1015, so the third page begins at 1014.
        QTest::newRow("size 5, page 3: rows 11 to 15")
            << QStringList{"pageSize=5", "pageNo=3"} << range(1014, 1010);
        // One parameter without the other is ignored and both defaults apply. Size 5 alone
        // therefore still gives ten rows.
        QTest::newRow("size alone: 10 and 1") << QStringList{"pageSize=5"} << range(1024, 1015);
        QTest::newRow("page alone: 10 and 1") << QStringList{"pageNo=2"} << range(1024, 1015);
        // After 20 skipped rows five are left, so the page is shorter than its size.
        QTest::newRow("last, short page") << QStringList{"pageSize=10", "pageNo=3"} << range(1004, 1000);
        QTest::newRow("beyond the end") << QStringList{"pageSize=10", "pageNo=4"} << QList<qint64>();
        // A page below 1 is an empty page and not an error. SQLite treats a negative offset as
        // zero, so an offset of -10 passed on to it would return the first page instead.
        QTest::newRow("page 0") << QStringList{"pageSize=10", "pageNo=0"} << QList<qint64>();
        QTest::newRow("page -2") << QStringList{"pageSize=10", "pageNo=-2"} << QList<qint64>();
        QTest::newRow("size 0") << QStringList{"pageSize=0", "pageNo=1"} << QList<qint64>();
        QTest::newRow("size -1 (no limit to SQLite)")
            << QStringList{"pageSize=-1", "pageNo=1"} << QList<qint64>();
        // A size that is not a number gives the same result as size 0 and does not fall back to
        // the default of ten.
        QTest::newRow("size not a number") << QStringList{"pageSize=ten", "pageNo=1"} << QList<qint64>();
    }
    void listPages()
    {
        QFETCH(QStringList, params);
        QFETCH(QList<qint64>, timestamps);
        fillTable(25);
        const CefResult result = callRoute("record/getRecordList", paramsOf(params));
        QCOMPARE(result.code, 0);
        const QJsonObject reply = objectOf(result.data);
        // The total counts the table and not the page, so it is 25 even where the page is empty.
        QCOMPARE(reply.value("totalNum").toInt(), 25);
        QCOMPARE(timestampsOf(reply.value("array").toArray()), timestamps);
    }

    // The handler has to accept a null parameter pointer and use the default page. Of the rows
    // 1011 to 1000 that is 1011 to 1002.
    void listWithoutParameterMap()
    {
        fillTable(12);
        // Takes the handler from the registry and calls it directly, because callRoute is not used
        // here to pass null.
        const RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, "record/getRecordList");
        const CefResult result = entry->handler(nullptr, nullptr);
        QCOMPARE(timestampsOf(objectOf(result.data).value("array").toArray()), range(1011, 1002));
    }

    void retryUploadsAndSubmits()
    {
        const QString wave = writeWave("2024-05-06_101500.wav");
        QVERIFY(!wave.isEmpty());
        // The row starts without a code, so the "srv-77" found afterwards can only come from the
        // reply.
        RecordDataVO r = fixtureRow(1715000000, wave);
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        // The additional "x" in the reply must not reach the page: the route's data has the id and
        // the timestamp and nothing else.
        backend.setReply(kSubmitPath, HttpScriptedReply::json(submitReply(R"({"id":"srv-77","x":1})")));

        const CefResult result = callRoute("record/retryUploadRecord", paramsOf({"timestamp=1715000000"}));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("操作成功"));
        QCOMPARE(result.data, QStringLiteral(R"({"id":"srv-77","timestamp":1715000000})"));

        // The file's bytes under its own name on the store.
        QCOMPARE(objects.keys(), QStringList{"2024-05-06_101500.wav"});
        QCOMPARE(objects.value("2024-05-06_101500.wav"), TestSupport::readFile(wave));
        QCOMPARE(backend.requestCount(), 1);
        const HttpRecordedRequest submit = backend.lastRequest();
        QCOMPARE(submit.method, QByteArray("POST"));
        QCOMPARE(submit.path, QString(kSubmitPath));
        // The token goes out as its bare UTF-8 bytes, with no scheme word in front and the Chinese
        // characters unchanged.
        QCOMPARE(submit.header("Authorization"), kDeviceToken.toUtf8());
        QCOMPARE(submit.header("Content-Type"), QByteArray("application/json"));
        // The address in "attr1" is the public base with the file's own name. QJsonObject keeps
        // its keys sorted, so the compact text can be compared byte for byte whatever the order in
        // which the route filled them.
        const QJsonObject body{{"attr1", QString(kPublicBase) + "/2024-05-06_101500.wav"},
                               {"content", r.content},
                               {"duration", r.duration},
                               {"filepath", wave},
                               {"recordTime", r.time}};
        QCOMPARE(submit.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
        // A successful submission changes the code; content and file path must be as before.
        const RecordDataVO after = stored(1715000000);
        QCOMPARE(after.code, QStringLiteral("srv-77"));
        QCOMPARE(after.content, r.content);
        QCOMPARE(after.filePath, wave);
    }

    // The record goes to the backend also without its file on the store.
    void retryWithoutWaveFile()
    {
        // No test creates this file, so the check for its existence has to stop the upload before
        // a request is made.
        const QString missing = f->appDir.filePath("/record/gone.wav");
        RecordDataVO r = fixtureRow(1715000100, missing, "old-id");
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        backend.setReply(kSubmitPath, HttpScriptedReply::json(submitReply(R"({"id":"srv-78"})")));

        const CefResult result = callRoute("record/retryUploadRecord", paramsOf({"timestamp=1715000100"}));
        QCOMPARE(result.code, 0);
        QCOMPARE(store.requestCount(), 0);
        QCOMPARE(objectOf(QString::fromUtf8(backend.lastRequest().body)).value("attr1"), QJsonValue(""));
        QVERIFY(logged("上传云端时, Wave文件不存在 : " + missing) > 0);
        QCOMPARE(errorEvents(missing), 1);
        // Stored before, submitted again: the new id replaces the old.
        QCOMPARE(stored(1715000100).code, QStringLiteral("srv-78"));
    }

    // A file the store never gets: logged and counted, the record still goes
    // to the backend with "attr1" "".
    void retryWithFailedUpload_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<int>("uploads");
        QTest::newRow("store refuses") << "refused"
                                       << "上传云端失败。" << 1;
        QTest::newRow("empty file") << "empty"
                                    << "上传云端失败。" << 0;
        QTest::newRow("not readable (a folder)") << "folder"
                                                 << "上传云端时, Wave文件打开无效 : " << 0;
    }
    void retryWithFailedUpload()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logText);
        QFETCH(int, uploads);
        // The kind is part of the file name, so a row does not meet the file of another one, and
        // its log lines and events can be counted separately.
        const QString wave = f->appDir.filePath("/record/" + kind + ".wav");
        QVERIFY(QDir().mkpath(f->appDir.filePath("/record")));
        if (kind == "refused") {
            QCOMPARE(writeWave(kind + ".wav"), wave);
            // Replaces the accepting handler from init. A 403 with an error body counts as a
            // failed upload.
            store.setHandler(QString(), [](const HttpRecordedRequest&) {
                return HttpScriptedReply::text("<Error><Code>AccessDenied</Code></Error>", 403);
            });
        } else if (kind == "empty") {
            QVERIFY(TestSupport::writeFile(wave, QByteArray()));
        } else {
            // A folder named like a recording passes a check for existence but cannot be opened as
            // a file, which leads to another message than a missing file.
            QVERIFY(QDir().mkpath(wave));
        }
        RecordDataVO r = fixtureRow(1715000150, wave);
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        backend.setReply(kSubmitPath, HttpScriptedReply::json(submitReply(R"({"id":"srv-79"})")));

        const CefResult result = callRoute("record/retryUploadRecord", paramsOf({"timestamp=1715000150"}));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.data, QStringLiteral(R"({"id":"srv-79","timestamp":1715000150})"));
        QCOMPARE(store.requestCount(), uploads);
        // The empty address tells the backend that there is no uploaded file, and the submission
        // still succeeds and stores the new id.
        QCOMPARE(objectOf(QString::fromUtf8(backend.lastRequest().body)).value("attr1"), QJsonValue(""));
        // The error line, and the debug line of the statistics event.
        QCOMPARE(logged(logText + wave), 2);
        QCOMPARE(errorEvents(logText + wave), 1);
        QCOMPARE(stored(1715000150).code, QStringLiteral("srv-79"));
    }

    void retryFailures_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<HttpScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("submissions");
        // Given to the rows that must stop early as well, so their failure is due to the route's
        // own checks and not to the backend.
        const HttpScriptedReply good = HttpScriptedReply::json(submitReply(R"({"id":"srv-1"})"));
        QTest::newRow("no parameters") << QStringList() << good << "请求没有参数" << 0;
        QTest::newRow("no timestamp") << QStringList{"time=1715000200"} << good << "请求没有参数" << 0;
        // A number without a row and a text that is not a number give the same message, and
        // nothing is submitted.
        QTest::newRow("no row") << QStringList{"timestamp=99"} << good << "没有本地记录" << 0;
        QTest::newRow("not a number") << QStringList{"timestamp=abc"} << good << "没有本地记录" << 0;
        QTest::newRow("no id") << QStringList{"timestamp=1715000200"}
                               << HttpScriptedReply::json(submitReply("{}")) << "请求失败" << 1;
        // The HTTP status and the result code are good here, but an id has to be a text. The
        // number 77 is not converted.
        QTest::newRow("id not a text")
            << QStringList{"timestamp=1715000200"} << HttpScriptedReply::json(submitReply(R"({"id":77})"))
            << "请求失败" << 1;
        // The body is that of a success with a usable id, so this row shows that status 500 alone
        // makes the submission fail.
        QTest::newRow("server error")
            << QStringList{"timestamp=1715000200"}
            << HttpScriptedReply::json(submitReply(R"({"id":"srv-1"})"), 500) << "请求失败" << 1;
    }
    void retryFailures()
    {
        QFETCH(QStringList, params);
        QFETCH(HttpScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(int, submissions);
        // The row already has a code, so the last check can show that a failed retry leaves the
        // known id in place.
        RecordDataVO r = fixtureRow(1715000200, f->appDir.filePath("/record/none.wav"), "old-id");
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        backend.setReply(kSubmitPath, reply);
        const CefResult result = callRoute("record/retryUploadRecord", paramsOf(params));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, QString());
        QCOMPARE(backend.requestCount(), submissions);
        QCOMPARE(stored(1715000200).code, QStringLiteral("old-id"));
    }

    void retryTimesOutAfterFiveSeconds()
    {
        RecordDataVO r = fixtureRow(1715000300, f->appDir.filePath("/record/none.wav"), "");
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        HttpScriptedReply slow = HttpScriptedReply::json(submitReply(R"({"id":"too-late"})"));
        // One second longer than the route waits, so the answer arrives when the route has already
        // given up.
        slow.delayMs = 6000;
        backend.setReply(kSubmitPath, slow);
        const CefResult result = callRoute("record/retryUploadRecord", paramsOf({"timestamp=1715000300"}));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("请求失败"));
        QCOMPARE(stored(1715000300).code, QString());
        // About 5000 ms have passed in the route, so this wait reaches 6500 ms and goes beyond the
        // reply at 6000 ms. The late id must not be stored.
        QTest::qWait(1500); // the late reply finds nobody waiting
        QCOMPARE(stored(1715000300).code, QString());
    }

    // The header goes out, empty.
    void retryWithoutDevice()
    {
        currentDevice = nullptr;
        RecordDataVO r = fixtureRow(1715000400, f->appDir.filePath("/record/none.wav"));
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        backend.setReply(kSubmitPath, HttpScriptedReply::json(submitReply(R"({"id":"srv-9"})")));
        QCOMPARE(callRoute("record/retryUploadRecord", paramsOf({"timestamp=1715000400"})).code, 0);
        // The presence is checked separately, because an empty value alone would not tell an empty
        // header from an absent one.
        QVERIFY(backend.lastRequest().hasHeader("Authorization"));
        QCOMPARE(backend.lastRequest().header("Authorization"), QByteArray());
    }

    void deleteRemovesRowsAndTheBackendCopy()
    {
        // Two rows share one timestamp, and both must go. The first has a code, so one request to
        // the backend is expected; the code contains a slash and a space to test the escaping.
        RecordDataVO a = fixtureRow(1716000000, QString(), "srv/9 x");
        RecordDataVO b = fixtureRow(1716000000);
        RecordDataVO other = fixtureRow(1716000001);
        QVERIFY(!QxDbClient::instance()->insert(a).isValid() &&
                !QxDbClient::instance()->insert(b).isValid() &&
                !QxDbClient::instance()->insert(other).isValid());
        HttpScriptedReply reply = HttpScriptedReply::json(R"({"resp_code":"0","resp_msg":"removed"})");
        // The delay makes the order visible: the route has to answer while the backend is still
        // holding its reply.
        reply.delayMs = 300;
        backend.setDefaultReply(reply);

        const CefResult result = callRoute("record/deleteRecord", paramsOf({"timestamp=1716000000"}));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("操作成功"));
        QCOMPARE(result.data, QString());
        // Answered before the backend did.
        QCOMPARE(logged("语言记录删除成功"), 0);
        QVERIFY(backend.waitForRequests(1));
        QCOMPARE(backend.lastRequest().method, QByteArray("DELETE"));
        // Compares the raw request target, where the slash must appear as %2F and the space as
        // %20. An unescaped slash would split the id into two path segments.
        QCOMPARE(QString::fromLatin1(backend.lastRequest().target),
                 QStringLiteral("/api/api-product/irecordShare/srv%2F9%20x"));
        QTRY_COMPARE(logged("语言记录删除成功: removed"), 1);
        qint64 total = 0;
        QxDbClient::instance()->count(total);
        // The row with the next timestamp is the one that stays.
        QCOMPARE(total, 1);
        // The recording's files stay.
    }

    void deleteWithoutBackendCopy_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("never stored on the backend")
            << QStringList{"timestamp=1716000100"} << 0 << "操作成功" << 0;
        // Deleting a timestamp that has no row counts as done, so the call succeeds and the other
        // row is untouched.
        QTest::newRow("no such row") << QStringList{"timestamp=5"} << 0 << "操作成功" << 1;
        QTest::newRow("no parameters") << QStringList() << 1 << "请求没有参数" << 1;
        QTest::newRow("no timestamp") << QStringList{"id=srv-1"} << 1 << "请求没有参数" << 1;
    }
    void deleteWithoutBackendCopy()
    {
        QFETCH(QStringList, params);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, rowsLeft);
        RecordDataVO r = fixtureRow(1716000100);
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        const CefResult result = callRoute("record/deleteRecord", paramsOf(params));
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        // Gives an unwanted request time to arrive. Without a code there is no copy to delete, so
        // the backend must stay silent.
        QTest::qWait(200);
        QCOMPARE(backend.requestCount(), 0);
        qint64 total = 0;
        QxDbClient::instance()->count(total);
        QCOMPARE(total, rowsLeft);
    }

    // The route has already reported success when the backend refuses, so a log line is the one
    // trace of the failure that is expected here.
    void backendFailureOfDeleteIsOnlyLogged()
    {
        RecordDataVO r = fixtureRow(1716000200, QString(), "srv-3");
        QVERIFY(!QxDbClient::instance()->insert(r).isValid());
        backend.setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"1","resp_msg":"no"})", 500));
        QCOMPARE(callRoute("record/deleteRecord", paramsOf({"timestamp=1716000200"})).code, 0);
        QVERIFY(backend.waitForRequests(1));
        QTRY_COMPARE(logged("语言记录删除失败"), 1);
    }
};

// The moc include below is needed because the test class declares Q_OBJECT in this source file.
CORVANE_TEST_GUI_MAIN(tst_HandleRecord)
#include "tst_handlerecord.moc"
