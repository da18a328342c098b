/*
 * Runs the object storage helper's uploads and presigned links against a loopback HTTP server
 * whose handler recomputes the signature of what it receives. init() installs a new StorageService
 * and rewrites all the storage settings before each case, so a case may overwrite single settings
 * without affecting the next. Uploads are judged from both ends: by the returned link and the
 * stored object, and by the log and the error events recorded in the web view. The kept log grows
 * across the cases and cleanupTestCase() searches it for secrets, so a case must not clear it.
 */
#include "CloudFixture.h"
#include "TestMain.h"

#include "logic/common/OssCloudHelper.h"
#include "orm/http/HttpRedact.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QThread>

#include <memory>

using namespace CloudTest;

namespace {

const char kBucket[] = "corvane-rec";
const char kKeyId[] = "LTAI-test-id";
const char kSecret[] = "oss-secret-Zq81";
const char kPublicBase[] = "https://corvane-rec.oss-cn-test.example.com";

// The parts are joined without XML escaping, so the arguments must not contain "<" or "&".
QByteArray errorBody(const char* code, const char* message, const char* requestId)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>") + code +
           "</Code>\n  <Message>" + message + "</Message>\n  <RequestId>" + requestId +
           "</RequestId>\n  <HostId>corvane-rec.oss-cn-test.example.com</HostId>\n</Error>\n";
}

// The storage service: checks the V1 signature with its own HMAC over what it
// received and keeps the object under its decoded key.
class StorageService
{
public:
    // Filled only after both the signature and the digest match, so an empty map shows that a
    // refused upload stored nothing.
    QMap<QString, QByteArray> objects;
    QList<qint64> arrivals; // ms since the service started
    int replyDelayMs = 0;

    // The arrival is noted before any check, so refused requests count in arrivals too. A wrong
    // method or signature gets 403, then a body that doesn't match its MD5 gets 400.
    HttpScriptedReply operator()(const HttpRecordedRequest& request)
    {
        arrivals << m_clock.elapsed();
        // Drops the leading slash: "/2024-05/r.wav" becomes "2024-05/r.wav". The signed resource
        // adds the bucket in front again, giving "/corvane-rec/2024-05/r.wav".
        const QString key = request.path.mid(1);
        // The headers go in as received, so one that changed after the client signed gives a
        // different signature. The key is signed as plain UTF-8, not in its percent-encoded form.
        const QByteArray stringToSign = request.method + '\n' + request.header("Content-MD5") + '\n' +
                                        request.header("Content-Type") + '\n' + request.header("Date") +
                                        '\n' + '/' + kBucket + '/' + key.toUtf8();
        const QByteArray expected =
            "OSS " + QByteArray(kKeyId) + ':' +
            QMessageAuthenticationCode::hash(stringToSign, kSecret, QCryptographicHash::Sha1).toBase64();
        HttpScriptedReply reply;
        reply.delayMs = replyDelayMs;
        reply.headers.append(
            qMakePair(QByteArray("x-oss-request-id"), QByteArray("64F0A1B2C3D4E5F6A7B8C9D0")));
        if (request.method != "PUT" || request.header("Authorization") != expected) {
            reply.status = 403;
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml")));
            reply.body =
                errorBody("SignatureDoesNotMatch",
                          "The request signature we calculated does not match the signature you provided.",
                          "64F0A1B2C3D4E5F6A7B8C9D0");
            return reply;
        }
        // The signature covers the Content-MD5 header but not the body itself; this check ties the
        // body to the header.
        if (request.header("Content-MD5") !=
            QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toBase64()) {
            reply.status = 400;
            reply.body = errorBody("InvalidDigest", "The Content-MD5 you specified is not valid.",
                                   "64F0A1B2C3D4E5F6A7B8C9D1");
            return reply;
        }
        objects.insert(key, request.body);
        return reply;
    }

private:
    // Started inside the initializer because a default-constructed QElapsedTimer is invalid and
    // its elapsed() has no defined value.
    QElapsedTimer m_clock{[] {
        QElapsedTimer t;
        t.start();
        return t;
    }()};
};

} // namespace

class TestObjectStorage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Fixture> f;
    LoopbackHttpServer server;
    std::shared_ptr<StorageService> service;

private slots:
    void initTestCase()
    {
        installLogCollector();
        QVERIFY(server.listen());
        f = std::make_unique<Fixture>();
    }
    void cleanupTestCase()
    {
        // Neither secret ever reached a log line, nor did the signatures.
        const QStringList& lines = f->log();
        // With an empty log the zero counts below would pass without proving anything.
        QVERIFY(!lines.isEmpty());
        QCOMPARE(countLines(lines, kSecret), 0);
        QCOMPARE(countLines(lines, "a-wrong-secret"), 0);
        // The two counts can only be equal if each line with "Signature=" also has the mask right
        // behind it.
        QCOMPARE(countLines(lines, "Signature="), countLines(lines, "Signature=" + HttpRedact::mask()));
        f.reset();
    }
    void init()
    {
        server.clear();
        service = std::make_shared<StorageService>();
        // The lambda copies the shared pointer, so the handler keeps its service alive on its own.
        server.setHandler(QString(), [s = service](const HttpRecordedRequest& r) { return (*s)(r); });
        // A trailing "/" on a base adds no second one.
        f->writeSettings({{"Oss/Bucket", kBucket},
                          {"Oss/Endpoint", "oss-cn-test.example.com"},
                          {"Oss/AccessKeyId", kKeyId},
                          {"Oss/AccessKeySecret", encipher(kSecret)},
                          {"Oss/UploadBase", server.baseUrl() + "/"},
                          {"Oss/PublicBaseUrl", QString(kPublicBase) + "/"}});
        // Events are counted per case, so the recorded scripts are emptied. The log call only
        // moves pending lines into the kept log.
        FakeCefBackend::of(f->view.get())->clearScripts();
        f->log();
    }

    void uploadKeepsTheObject_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "2024-05/20240501-101500.wav";
        // A raw "#" or "?" would end the path early and a raw "%" would start an escape, so this
        // key arrives whole only if the client encodes it.
        QTest::newRow("characters a URL encodes") << "2024-05/会议 录音#1?&=%.wav";
    }
    void uploadKeepsTheObject()
    {
        QFETCH(QString, key);
        QByteArray data("RIFF");
        // Since 7 and 256 share no factor, i * 7 runs through all 256 byte values, zero included.
        // Text handling or a cut at a zero byte would therefore change the stored data.
        for (int i = 0; i < 70000; ++i)
            data.append(char(i * 7));

        const QString link = OssCloudHelper::uploadData(key, data);
        // The link carries the key as given, not percent-encoded.
        QCOMPARE(link, QString(kPublicBase) + "/" + key);
        QCOMPARE(service->objects.keys(), QStringList{key});
        QCOMPARE(service->objects.value(key), data);
        QCOMPARE(server.lastRequest().header("Content-Type"), QByteArray("audio/x-wav"));
        QCOMPARE(f->events("velto_event_error"), 0);
    }

    void rejectedUpload()
    {
        // The service still signs with kSecret, so the signatures differ. The single request
        // counted below shows that the refusal isn't retried.
        f->writeSettings({{"Oss/AccessKeySecret", encipher("a-wrong-secret")}});
        QCOMPARE(OssCloudHelper::uploadData("2024-05/r.wav", "data"), QString());
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(service->objects.isEmpty());
        const QString message =
            "PutObject fail: code: SignatureDoesNotMatch , message: The request signature we "
            "calculated does not match the signature you provided. ,requestId: "
            "64F0A1B2C3D4E5F6A7B8C9D0";
        QVERIFY(f->logged(message));
        QCOMPARE(f->events("velto_event_error"), 1);
    }

    void failuresWithoutAnErrorBody_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("code");
        // Nothing is expected to listen on port 1. With no reply to parse, the code is the name of
        // the Qt network error.
        QTest::newRow("no storage at that address")
            << QVariantMap{{"Oss/UploadBase", "http://127.0.0.1:1"}} << "ConnectionRefusedError";
        QTest::newRow("no access key") << QVariantMap{{"Oss/AccessKeyId", ""}} << "InvalidConfiguration";
        // The secret is stored in plain where enciphered text is expected; the expected code is
        // the same as for a missing key id.
        QTest::newRow("secret not enciphered under the key")
            << QVariantMap{{"Oss/AccessKeySecret", kSecret}} << "InvalidConfiguration";
    }
    void failuresWithoutAnErrorBody()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QString, code);
        f->writeSettings(settings);
        QCOMPARE(OssCloudHelper::uploadData("k.wav", "data"), QString());
        QVERIFY(f->logged("PutObject fail: code: " + code + " , message: "));
        QCOMPARE(f->events("velto_event_error"), 1);
    }

    void emptyDataSendsNothing()
    {
        QCOMPARE(OssCloudHelper::uploadData("2024-05/empty.wav", QByteArray()), QString());
        QVERIFY(f->logged("2024-05/empty.wav"));
        QVERIFY(f->logged("数据为空"));
        // Gives a request that was sent after all the time to arrive before the count is read.
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), 0);
    }

    // Two threads' uploads reach the service one after the other: the second
    // arrives only once the first has had its (slow) answer.
    void uploadsDoNotOverlap()
    {
        service->replyDelayMs = 400;
        QString links[2];
        std::unique_ptr<QThread> threads[2];
        for (int i = 0; i < 2; ++i) {
            // Each thread writes only its own element of links, and the elements are read after
            // both have finished, so no lock is needed. Either thread may be the first to arrive.
            threads[i].reset(QThread::create([&links, i] {
                links[i] = OssCloudHelper::uploadData(QStringLiteral("t/%1.pcm").arg(i),
                                                      QByteArray(1000, char('a' + i)));
            }));
            threads[i]->start();
        }
        // Keeps this thread's event loop running while the workers are blocked in their uploads,
        // which a plain QThread::wait() would not.
        QTRY_VERIFY_WITH_TIMEOUT(threads[0]->isFinished() && threads[1]->isFinished(), 10000);
        QCOMPARE(links[0], QString(kPublicBase) + "/t/0.pcm");
        QCOMPARE(links[1], QString(kPublicBase) + "/t/1.pcm");
        QCOMPARE(service->objects.value("t/0.pcm"), QByteArray(1000, 'a'));
        QCOMPARE(service->objects.value("t/1.pcm"), QByteArray(1000, 'b'));
        QCOMPARE(service->arrivals.size(), 2);
        // Parallel uploads would arrive almost together. With a delay of 400 ms the gap must be at
        // least 380 ms; the 20 ms allow for timer inaccuracy.
        QVERIFY2(service->arrivals[1] - service->arrivals[0] >= service->replyDelayMs - 20,
                 qPrintable(QStringLiteral("%1 ms apart").arg(service->arrivals[1] - service->arrivals[0])));
    }

    void presignedLink()
    {
        const qint64 expires = 1893456000; // 2030-01-01
        const QString url = OssCloudHelper::generatePresignedUrl("2024-05/a b.wav", expires);
        // The MD5 and type lines are empty, and the expiry time stands where an upload has its
        // date. The space in the key is signed raw, although the link shows it as "%20".
        const QByteArray stringToSign =
            "GET\n\n\n" + QByteArray::number(expires) + "\n/" + kBucket + "/2024-05/a b.wav";
        const QByteArray signature =
            QMessageAuthenticationCode::hash(stringToSign, kSecret, QCryptographicHash::Sha1).toBase64();
        // The link starts with the upload base, not the public one. Base64 can contain "+", "/"
        // and "=", so the signature must be percent-encoded to survive in a query.
        QCOMPARE(url, server.baseUrl() + "/2024-05/a%20b.wav?OSSAccessKeyId=" + kKeyId +
                          "&Expires=1893456000&Signature=" +
                          QUrl::toPercentEncoding(QString::fromLatin1(signature)));
        QVERIFY(f->logged("Upload result link #"));
    }
};

CORVANE_TEST_GUI_MAIN(TestObjectStorage)
#include "tst_objectstorage.moc"
