/*
 * Drives the OCR client against a loopback server that plays both the token endpoint and the
 * recognition endpoint. The client is a single shared instance that keeps its access token, so
 * what one slot leaves behind decides how many requests the next one sends. Results come through a
 * callback; the cases gather them in a Heard and run the event loop until one arrives. They then
 * compare the callback values, the requests the server saw and the statistics events in the web
 * view. The kept log is searched at the end for the client's credentials.
 */
#include "CloudFixture.h"
#include "TestMain.h"

#include "logic/client/OcrClient.h"
#include "util/ImageHelper.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <memory>

using namespace CloudTest;

// Needed to carry a reply in a QVariant, which QTest's data columns and QFETCH rely on. It
// specializes a Qt template and so must stand outside any namespace.
Q_DECLARE_METATYPE(TestSupport::HttpScriptedReply)

namespace {

const char kClientId[] = "ocr-client-id-7Q2";
const char kClientSecret[] = "ocr-client-secret-K9x";
const char kTokenPath[] = "/oauth/2.0/token";
const char kOcrPath[] = "/rest/2.0/ocr/v1/general_basic";

struct Call
{
    QStringList words;
    QString error;
    // Stays -1 when no callback came, so a timeout in recognize() can't pass for a success, whose
    // code is 0.
    int code = -1;
};

// Keeps all the calls rather than the last one, so a test can tell one callback from two or from
// none.
struct Heard
{
    QList<Call> calls;
    OcrClient::Callback callback()
    {
        // Captures a pointer to this Heard, which must stay in place for as long as the client may
        // still call back.
        return [this](const QStringList& words, const QString& error, int code) {
            calls.append({words, error, code});
        };
    }
};

QImage sampleImage()
{
    // Width and height differ, so swapped dimensions would show in the size checks. The format has
    // no alpha channel, which JPEG could not carry.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(8, 8, 20, 10, Qt::black);
    return image;
}

// Returns the first match. A missing field gives a null string, which compares equal to an empty
// one.
QString field(const HttpRecordedRequest& request, const QString& name)
{
    for (const auto& item : request.formFields()) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

// Keeps order and duplicates, so comparing the list also catches an extra, repeated or moved
// field.
QStringList fieldNames(const HttpRecordedRequest& request)
{
    QStringList names;
    for (const auto& item : request.formFields())
        names << item.first;
    return names;
}

} // namespace

// Slots run in order: the token failures while no token is cached, then the
// first recognition fetches it and the later ones use it.
class TestOcrClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Fixture> f;
    LoopbackHttpServer server;

    int requestsTo(const QString& path) const
    {
        int n = 0;
        for (const HttpRecordedRequest& r : server.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
    // A recognition under a cached token: the reply to the OCR request.
    Call recognize(const QImage& image, const QString& language, const HttpScriptedReply& reply)
    {
        // Earlier requests are dropped so that the caller's requestCount() and lastRequest() speak
        // of this recognition alone.
        server.clear();
        server.setReply(kOcrPath, reply);
        Heard heard;
        OcrClient::instance().recognizeImage(image, language, heard.callback());
        // Runs the event loop while waiting, so network replies can be delivered. After five
        // seconds without a callback the default Call is returned.
        if (!QTest::qWaitFor([&] { return !heard.calls.isEmpty(); }, 5000))
            return Call();
        return heard.calls.first();
    }

private slots:
    void initTestCase()
    {
        installLogCollector();
        QVERIFY(server.listen());
        f = std::make_unique<Fixture>();
        // The OCR engine of the built-in table takes its client from the
        // deployment's settings, enciphered.
        f->writeSettings({{"Engine/BaiduOcrAppId", "ocr-app"},
                          {"Engine/BaiduOcrApiKey", encipher(kClientId)},
                          {"Engine/BaiduOcrSecretKey", encipher(kClientSecret)},
                          {"Engine/BaiduOcrHost", server.baseUrl()}});
        // Asked for only after the settings are written; the app id "ocr-app" in the row key
        // checked below comes from them.
        QVERIFY(Engines::instance());
        // An OCR row without a client sorts first ("<appId>,<type>"): the one
        // with the client is still the one asked for the token.
        Engines::instance()->addEngine("百度OCR", "", QString(), QString(), Engines::BAIDU_OCR, Engines::OCR);
        QStringList ocrRows;
        const QMap<QString, EngineConfig*> engines = Engines::instance()->engines();
        for (auto it = engines.cbegin(); it != engines.cend(); ++it) {
            if (it.value()->type == Engines::BAIDU_OCR)
                ocrRows << it.key();
        }
        // QMap iterates in key order and "," sorts before "o", so the row without a client comes
        // first. This confirms the setup: a lookup that simply took the first row would find no
        // credentials.
        QCOMPARE(ocrRows, (QStringList{",BAIDU_OCR", "ocr-app,BAIDU_OCR"}));
    }
    void cleanupTestCase()
    {
        // The client's id and secret never reached a log line.
        const QStringList& lines = f->log();
        // An empty log would let the two zero counts pass without having searched anything.
        QVERIFY(!lines.isEmpty());
        QCOMPARE(countLines(lines, kClientId), 0);
        QCOMPARE(countLines(lines, kClientSecret), 0);
        f.reset();
    }
    void init()
    {
        server.clear();
        FakeCefBackend::of(f->view.get())->clearScripts();
        // Kept whole: cleanupTestCase looks through every line.
        f->log();
    }

    void tokenFailures_data()
    {
        QTest::addColumn<HttpScriptedReply>("reply");
        QTest::addColumn<bool>("calledBack");
        QTest::addColumn<QString>("logText");

        // The same kind of error object is sent without a status argument here and with 401 in the
        // next row. Here its code and description are expected in the log; with 401 the more
        // general failure text is.
        QTest::newRow("service error")
            << HttpScriptedReply::json(
                   R"({"error":"invalid_client","error_description":"unknown client id"})")
            << true << "获取百度AccessToken出错: invalid_client unknown client id";
        QTest::newRow("401") << HttpScriptedReply::json(
                                    R"({"error":"invalid_client","error_description":"x"})", 401)
                             << true << "Fail to get Baidu ocr access token:";
        QTest::newRow("not JSON") << HttpScriptedReply::text("<html>maintenance</html>") << false
                                  << "获取的回应不是Json字符串!";
    }
    void tokenFailures()
    {
        QFETCH(HttpScriptedReply, reply);
        QFETCH(bool, calledBack);
        QFETCH(QString, logText);
        server.setReply(kTokenPath, reply);

        Heard heard;
        OcrClient::instance().recognizeImage(sampleImage(), "auto", heard.callback());
        QVERIFY(server.waitForRequests(1));
        QTRY_VERIFY(f->logged(logText));
        // The log line may come before other effects. The extra wait lets a late callback or a
        // second request show up, so that the counts below mean something.
        QTest::qWait(200);

        const HttpRecordedRequest token = server.lastRequest();
        QCOMPARE(token.method, QByteArray("POST"));
        QCOMPARE(token.path, QString(kTokenPath));
        // Compares the raw text after "?", which fixes the order and encoding of the parameters
        // too. The credentials appear in plain here although the settings hold them enciphered, so
        // the client must have deciphered them.
        QCOMPARE(QString::fromLatin1(token.target.mid(token.target.indexOf('?') + 1)),
                 QStringLiteral("grant_type=client_credentials&client_id=%1&client_secret=%2")
                     .arg(kClientId, kClientSecret));
        QVERIFY(token.body.isEmpty());
        // The token request stays the only one: without a token no image is sent.
        QCOMPARE(server.requestCount(), 1);
        if (calledBack) {
            QCOMPARE(heard.calls.size(), 1);
            QCOMPARE(heard.calls[0].words, QStringList());
            QCOMPARE(heard.calls[0].error, QStringLiteral("获取百度接口权限失败"));
            QCOMPARE(heard.calls[0].code, 1);
        } else {
            QCOMPARE(heard.calls.size(), 0);
        }
        // The row that isn't JSON expects two error events, the other rows one.
        QCOMPARE(f->events("velto_event_error"), logText.startsWith("获取的回应") ? 2 : 1);
    }

    // The first recognition fetches the token; the image travels as Base64
    // JPEG, once form-encoded; the lines come back in order.
    void firstRecognition()
    {
        // The "+" and "/" in the token would reveal a query that is encoded wrongly or twice.
        server.setReply(kTokenPath,
                        HttpScriptedReply::json(R"({"access_token":"24.abc+def/ghi","expires_in":2592000,)"
                                                R"("session_key":"sk","session_secret":"ss"})"));
        server.setReply(kOcrPath, HttpScriptedReply::json(
                                      R"({"log_id":1,"words_result_num":2,)"
                                      R"("words_result":[{"words":"第一行"},{"words":"second line"}]})"));
        const QImage image = sampleImage();
        Heard heard;
        // The mixed case shows that "auto" is matched without regard to case, even on the call
        // that fetches the token.
        OcrClient::instance().recognizeImage(image, "AuTo", heard.callback());
        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].words, (QStringList{"第一行", "second line"}));
        QCOMPARE(heard.calls[0].error, QString());
        QCOMPARE(heard.calls[0].code, 0);

        QCOMPARE(server.requestCount(), 2);
        // Index 0 is the token request and index 1 the recognition that follows it.
        const HttpRecordedRequest ocr = server.requests()[1];
        QCOMPARE(ocr.method, QByteArray("POST"));
        QCOMPARE(ocr.path, QString(kOcrPath));
        QCOMPARE(ocr.query.queryItemValue("access_token", QUrl::FullyDecoded),
                 QStringLiteral("24.abc+def/ghi"));
        QVERIFY(ocr.header("Content-Type").startsWith("application/x-www-form-urlencoded"));
        QCOMPARE(fieldNames(ocr), (QStringList{"image", "detect_language"}));
        QCOMPARE(field(ocr, "detect_language"), QStringLiteral("true"));
        // With this option a single invalid character makes the result empty instead of being
        // skipped. An image encoded twice, leaving "%2B" for "+", would thus fail the next check.
        const QByteArray jpeg =
            QByteArray::fromBase64(field(ocr, "image").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // FF D8 is the marker that opens a JPEG stream.
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // Only the size is compared, because JPEG is lossy and the pixels may differ from the
        // original.
        QCOMPARE(reader.read().size(), image.size());

        // Usage counts recognitions, not lines of text: two lines came back and the amount is
        // still 1.
        QCOMPARE(f->events("velto_event_usage"), 1);
        const QString usage = f->view->scripts().last();
        QVERIFY(usage.contains("velto_stat_interfacetype:'ocr'"));
        QVERIFY(usage.contains("velto_stat_usagetype:'baidu_ocr'"));
        QVERIFY(usage.contains("velto_data_usage:1"));
        QVERIFY(usage.contains("velto_data_unit:'number'"));
        // The token stayed out of the log.
        QCOMPARE(countLines(f->log(), "24.abc+def/ghi"), 0);
    }

    void laterRecognitions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("auto") << "auto" << QStringList{"image", "detect_language"};
        QTest::newRow("AUTO") << "AUTO" << QStringList{"image", "detect_language"};
        // A language other than "auto" travels in language_type instead of switching on detection.
        QTest::newRow("CHN_ENG") << "CHN_ENG" << QStringList{"image", "language_type"};
    }
    void laterRecognitions()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, fields);
        const Call call = recognize(sampleImage(), language,
                                    HttpScriptedReply::json(R"({"words_result":[{"words":"x"}]})"));
        QCOMPARE(call.words, QStringList{"x"});
        // One request in all and none to the token path: the token from firstRecognition() is
        // reused.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(requestsTo(kTokenPath), 0);
        const HttpRecordedRequest ocr = server.lastRequest();
        QCOMPARE(fieldNames(ocr), fields);
        // The language must reach the service exactly as the caller wrote it.
        if (fields.contains("language_type"))
            QCOMPARE(field(ocr, "language_type"), language);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("usageEvents");

        // The service's own code and message reach the callback unchanged, and a refused
        // recognition sends no usage event.
        QTest::newRow("error_msg passed on")
            << QByteArray(R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})")
            << QStringList() << "Access token invalid or no longer valid" << 110 << 0;
        // A picture without text is still a successful recognition, so it counts as usage.
        QTest::newRow("empty words_result") << QByteArray(R"({"words_result_num":0,"words_result":[]})")
                                            << QStringList() << QString() << 0 << 1;
        // Unlike a token reply that isn't JSON, this one does reach the callback, as a success
        // without words.
        QTest::newRow("not JSON: an empty result")
            << QByteArray("busy") << QStringList() << QString() << 0 << 1;
    }
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        QFETCH(int, code);
        QFETCH(int, usageEvents);
        const Call call = recognize(sampleImage(), "CHN_ENG", HttpScriptedReply::json(body));
        QCOMPARE(call.words, words);
        QCOMPARE(call.error, error);
        QCOMPARE(call.code, code);
        QCOMPARE(f->events("velto_event_usage"), usageEvents);
    }

    void nullImageStillGoes()
    {
        // A null image encodes to an empty string, yet the request is still sent and the service's
        // reply decides the result.
        const Call call = recognize(QImage(), "auto", HttpScriptedReply::json(R"({"words_result":[]})"));
        QCOMPARE(call.code, 0);
        QCOMPARE(field(server.lastRequest(), "image"), QString());
    }

    void files()
    {
        const QString path = f->appDir.filePath("/shot.png");
        QVERIFY(sampleImage().save(path));
        // No token reply is set up here, since the token is still cached from firstRecognition().
        server.setReply(kOcrPath, HttpScriptedReply::json(R"({"words_result":[{"words":"from a file"}]})"));
        Heard heard;
        OcrClient::instance().recognizeFile(path, "auto", heard.callback());
        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].words, QStringList{"from a file"});

        // The server's requests are cleared but heard is kept: its count must remain at 1, which
        // shows that the missing file caused no callback.
        server.clear();
        OcrClient::instance().recognizeFile(f->appDir.filePath("/missing.png"), "auto", heard.callback());
        QVERIFY(f->logged("File doesn't exist"));
        QCOMPARE(f->events("velto_event_error"), 1);
        // Leaves time for an unwanted request or callback before both are counted.
        QTest::qWait(200);
        QCOMPARE(server.requestCount(), 0);
        QCOMPARE(heard.calls.size(), 1);
    }

    void imageToBase64IsJpeg()
    {
        // Checks the helper without the client or the network: the decoded bytes must load as a
        // JPEG of the original 64 by 32 pixels.
        const QByteArray jpeg = QByteArray::fromBase64(imageToBase64(sampleImage()));
        QCOMPARE(QImage::fromData(jpeg, "JPG").size(), QSize(64, 32));
        // A null image must give empty output, which nullImageStillGoes() relies on for its empty
        // field.
        QVERIFY(imageToBase64(QImage()).isEmpty());
    }
};

CORVANE_TEST_GUI_MAIN(TestOcrClient)
#include "tst_ocrclient.moc"
