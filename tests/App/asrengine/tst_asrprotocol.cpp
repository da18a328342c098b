#include "TestMain.h"

#include "AsrProtocol.h"
#include "AsrResult.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QProcess>

using namespace AsrProtocol;

class TestAsrProtocol : public QObject
{
    Q_OBJECT

private slots:
    void authId_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        QTest::newRow("six bytes with colons")
            << "AA:BB:0C:DD:EE:F1" << QString(20, QLatin1Char('0')) + "aabb0cddeef1";
        QTest::newRow("longer address is not cut") << "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:01"
                                                   << "00112233445566778899aabbccddeeff01";
        QTest::newRow("no interface") << "" << QString(32, QLatin1Char('0'));
    }
    void authId()
    {
        QFETCH(QString, address);
        QFETCH(QString, id);
        QCOMPARE(authIdFromAddress(address), id);
    }

    void proxySetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "proxy.example:8080"
                                       << "proxy.example" << 8080;
        QTest::newRow("host alone") << "proxy.example"
                                    << "proxy.example" << 3128;
        QTest::newRow("port not a number") << "proxy.example:abc"
                                           << "proxy.example" << 0;
        QTest::newRow("empty port part") << "proxy.example:"
                                         << "proxy.example" << 0;
        QTest::newRow("port out of range") << "proxy.example:70000"
                                           << "proxy.example" << 0;
        QTest::newRow("third part ignored") << "h:81:x"
                                            << "h" << 81;
    }
    void proxySetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, host);
        QFETCH(int, port);
        const ProxyAddress address = parseProxySetting(setting);
        QCOMPARE(address.host, host);
        QCOMPARE(int(address.port), port);
    }

    void codeText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("code");
        QTest::newRow("string") << QByteArray(R"({"code":"10114"})") << "10114";
        QTest::newRow("number zero") << QByteArray(R"({"code":0})") << "0";
        QTest::newRow("number") << QByteArray(R"({"code":10165})") << "10165";
        QTest::newRow("missing") << QByteArray("{}") << "";
        QTest::newRow("fraction") << QByteArray(R"({"code":1.5})") << "";
        QTest::newRow("bool") << QByteArray(R"({"code":true})") << "";
    }
    void codeText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, code);
        QCOMPARE(AsrProtocol::codeText(QJsonDocument::fromJson(json).object().value("code")), code);
    }

    void urlForLog_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::newRow("signed query")
            << "wss://iat.example/v2/iat?authorization=YXBpX2tleT0ic2VjcmV0Ig==&host=iat.example&date=x"
            << "wss://iat.example/v2/iat";
        QTest::newRow("port kept") << "ws://127.0.0.1:9000/v1/ws?appid=1&checksum=abc"
                                   << "ws://127.0.0.1:9000/v1/ws";
        QTest::newRow("user info dropped") << "wss://user:pw@h.example/p?x=1"
                                           << "wss://h.example/p";
        QTest::newRow("no query") << "wss://h.example/p"
                                  << "wss://h.example/p";
    }
    void urlForLog()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QCOMPARE(AsrProtocol::urlForLog(url), logged);
    }

    void iatDate_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC") << QDateTime(QDate(2024, 1, 5), QTime(3, 4, 5), Qt::UTC)
                             << "Fri, 05 Jan 2024 03:04:05 GMT";
        QTest::newRow("offset converted")
            << QDateTime(QDate(2023, 12, 31), QTime(23, 30, 0), Qt::OffsetFromUTC, -3600)
            << "Mon, 01 Jan 2024 00:30:00 GMT";
    }
    void iatDate()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(AsrProtocol::iatDate(time), text);
    }

    // An independent HMAC: the openssl command over the same origin text.
    void iatSignatureMatchesOpenssl()
    {
        const QString date = "Fri, 05 Jan 2024 03:04:05 GMT";
        const QByteArray origin = "host: iat.example\ndate: " + date.toLatin1() + "\nGET /v2/iat HTTP/1.1";
        QProcess openssl;
        openssl.start("sh", {"-c", "openssl dgst -sha256 -hmac 'the secret' -binary | base64"});
        QVERIFY(openssl.waitForStarted());
        openssl.write(origin);
        openssl.closeWriteChannel();
        QVERIFY(openssl.waitForFinished());
        QCOMPARE(AsrProtocol::iatSignature("the secret", "iat.example", date, "/v2/iat"),
                 QString::fromLatin1(openssl.readAllStandardOutput().trimmed()));
    }

    void iatParams_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("rlang");
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<bool>("wpgs");
        QTest::addColumn<QByteArray>("business");
        QTest::newRow("empty accent, no rlang")
            << "zh_cn"
            << ""
            << "" << true << true
            << QByteArray(
                   R"({"accent":"mandarin","domain":"iat","dwa":"wpgs","language":"zh_cn","ptt":1,"vad_eos":20000})");
        QTest::newRow("all three parts, no wpgs, no ptt")
            << "en_us"
            << "x"
            << "zh_cn" << false << false
            << QByteArray(
                   R"({"accent":"x","domain":"iat","dwa":"","language":"en_us","ptt":0,"rlang":"zh_cn","vad_eos":20000})");
    }
    void iatParams()
    {
        QFETCH(QString, language);
        QFETCH(QString, accent);
        QFETCH(QString, rlang);
        QFETCH(bool, ptt);
        QFETCH(bool, wpgs);
        QFETCH(QByteArray, business);

        QJsonObject params = AsrProtocol::iatParams("app1", language, accent, rlang, ptt, wpgs);
        QCOMPARE(QJsonDocument(params.value("business").toObject()).toJson(QJsonDocument::Compact), business);
        const QString frame = iatFrame(params, IatFirstFrame, QByteArray("\x01\x02\x03\xff", 4));
        QCOMPARE(frame, QString(R"({"business":)") + QString::fromUtf8(business) +
                            R"(,"common":{"app_id":"app1"},"data":{"audio":"AQID/w==","encoding":"raw",)"
                            R"("format":"audio/L16;rate=16000","status":0}})");
        // The object keeps the last frame's values, as every frame sends it whole.
        QCOMPARE(params.value("data").toObject().value("status").toInt(), 0);
    }

    void resultDebugText()
    {
        AsrResult r;
        r.text = "a";
        r.finishText = "b";
        QCOMPARE(r.toString(), QString(",text : a,finishText : b,isCorrectFinish : false,isFinish : -1"));
        r.isCorrectFinish = true;
        r.isFinish = 1;
        QCOMPARE(r.toString(), QString(",text : a,finishText : b,isCorrectFinish : true,isFinish : 1"));
    }
};

CORVANE_TEST_MAIN(TestAsrProtocol)
#include "tst_asrprotocol.moc"
