#include "EngineTestUtil.h"
#include "TestMain.h"

#include "config/Engines.h"
#include "util/crypto/QAESEncryption.h"

#include <QJsonArray>

#include <memory>

using namespace EngineTest;

namespace {

const QByteArray kCredential =
    R"({"type":"service_account","project_id":"p","private_key":"-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n","client_email":"svc@p.test"})";

QStringList keysOf(const Engines& engines)
{
    return engines.engines().keys();
}

} // namespace

class TestEngines : public QObject
{
    Q_OBJECT

private:
    QByteArray key;

    QString field(const QByteArray& plain) const { return QString::fromLatin1(opensslEncrypt(plain, key)); }

    // The registry's file: credentials enciphered inside, then the whole
    // document, wrapped as the command writes it.
    QByteArray engineFile(const QJsonArray& datas) const
    {
        const QByteArray doc = QJsonDocument(QJsonObject{{"datas", datas}}).toJson();
        return opensslEncrypt(doc, key, false);
    }

    QJsonArray sampleDatas() const
    {
        return QJsonArray{
            QJsonObject{{"desc", "讯飞 听写"},
                        {"appId", "4f3e2d1c"},
                        {"url", QJsonArray{"wss://iat.test/v2/iat", "wss://iat-minor.test/v2/iat"}},
                        {"appKey", field("key-B-0123")},
                        {"appSecret", field("secret-B-4567")},
                        {"type", "XF_ASR"},
                        {"category", "ASR"}},
            42,
            "not an engine",
            QJsonObject{{"desc", "百度翻译"},
                        {"appId", "20240000000000001"},
                        {"url", QJsonArray{"http://trans.test/api/trans/vip/translate"}},
                        {"appKey", field("1435660288")},
                        {"appSecret", field("bd-secret")},
                        {"type", "BAIDU_TRANS"},
                        {"category", "TRANS"}},
            QJsonObject{{"desc", "single"},
                        {"appId", "s1"},
                        {"url", "wss://single.test"},
                        {"type", "AIUI"},
                        {"category", "ASR"}},
            QJsonObject{{"desc", "mixed"},
                        {"appId", "s2"},
                        {"url", QJsonArray{7, "wss://b.test"}},
                        {"type", "AIUI"},
                        {"category", "ASR"}},
            QJsonObject{{"desc", "lower case"}, {"appId", "u1"}, {"type", "xf_asr"}, {"category", "ASR"}},
            // Another unknown type name lands under the same key and replaces the one before.
            QJsonObject{
                {"desc", "unknown type"}, {"appId", "u1"}, {"type", "NO_SUCH_TYPE"}, {"category", "ASR"}},
            QJsonObject{{"desc", "Google语音识别"},
                        {"appId", "default"},
                        {"appSecret", field(kCredential)},
                        {"type", "GOOGLE_ASR"},
                        {"category", "ASR"}},
        };
    }

    // Deployment settings of the built-in table; credentials enciphered.
    QVariantMap deployment() const
    {
        return {{"Engine/Key", QString::fromLatin1(key)},
                {"Engine/BaiduTransHost", "bt.deploy.test"},
                {"Engine/BaiduTransAppId", "20240000000000002"},
                {"Engine/BaiduTransSalt", field("1435660288")},
                {"Engine/BaiduTransSecret", field("bt-secret")},
                {"Engine/BaiduOcrAppId", "12345678"},
                {"Engine/BaiduOcrApiKey", field("ocr-api-key")},
                {"Engine/BaiduOcrSecretKey", field("ocr-secret")},
                {"Engine/AiuiV1Host", "aiui1.deploy.test"},
                {"Engine/AiuiV1AppId", "a1a1a1a1"},
                {"Engine/AiuiV1ApiKey", field("aiui1-key")},
                {"Engine/IatHost", "iat.deploy.test"},
                {"Engine/IatMinorHost", "minor.deploy.test"},
                {"Engine/XfAppIdB", "b2b2b2b2"},
                {"Engine/XfApiKeyB", field("key-b")},
                {"Engine/XfApiSecretB", field("secret-b")},
                {"Engine/XfAppIdC", "c3c3c3c3"},
                {"Engine/XfApiKeyC", field("key-c")},
                {"Engine/XfApiSecretC", field("secret-c")},
                {"Engine/AiuiV2Host", "aiui2.deploy.test"},
                {"Engine/AiuiV2ApiKey", field("aiui2-key")},
                {"Engine/XfTransHost", "its.deploy.test"},
                {"Engine/GoogleAsrCredential", field(kCredential)},
                {"Engine/GoogleTransHost", "gt.deploy.test"}};
    }

private slots:
    void initTestCase()
    {
        installLogCollector();
        key = makeKey();
        QVERIFY2(!opensslEncrypt("probe", key).isEmpty(), "the openssl command is needed");
    }

    void aesMatchesTheOpensslCommand_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("192 ecb, text") << int(QAESEncryption::AES_192) << int(QAESEncryption::ECB)
                                       << "-aes-192-ecb" << QByteArray("{\"datas\":[]} 百度");
        QTest::newRow("192 ecb, one whole block") << int(QAESEncryption::AES_192) << int(QAESEncryption::ECB)
                                                  << "-aes-192-ecb" << QByteArray("0123456789abcdef");
        QTest::newRow("128 ecb") << int(QAESEncryption::AES_128) << int(QAESEncryption::ECB) << "-aes-128-ecb"
                                 << QByteArray("short");
        QTest::newRow("256 cbc") << int(QAESEncryption::AES_256) << int(QAESEncryption::CBC) << "-aes-256-cbc"
                                 << QByteArray(100, 'x');
    }
    void aesMatchesTheOpensslCommand()
    {
        QFETCH(int, level);
        QFETCH(int, mode);
        QFETCH(QString, cipher);
        QFETCH(QByteArray, plain);
        const auto aes = QAESEncryption(QAESEncryption::Aes(level), QAESEncryption::Mode(mode));
        const QByteArray k = QByteArray("0123456789abcdefghijklmnopqrstuv")
                                 .left(QAESEncryption::keyLength(QAESEncryption::Aes(level)));
        const QByteArray iv = mode == QAESEncryption::CBC ? QByteArray("fedcba9876543210") : QByteArray();
        const QStringList extra =
            iv.isEmpty() ? QStringList() : QStringList{"-iv", QString::fromLatin1(iv.toHex())};

        // Theirs deciphered by ours, with the padding checked and removed.
        const QByteArray theirs = QByteArray::fromBase64(opensslEncrypt(plain, k, true, extra, cipher));
        QVERIFY(!theirs.isEmpty());
        QByteArray out;
        QVERIFY(aes.removePadding(aes.decode(theirs, k, iv), &out));
        QCOMPARE(out, plain);
        // Ours deciphered by theirs.
        QCOMPARE(opensslDecrypt(aes.encode(plain, k, iv).toBase64(), k, extra, cipher), plain);
    }

    void invalidPaddingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("padded");
        QTest::newRow("pad byte 0") << (QByteArray(15, 'a') + '\0');
        QTest::newRow("pad byte 17") << (QByteArray(15, 'a') + '\x11');
        QTest::newRow("pad byte far past the block") << (QByteArray(15, 'a') + '\xff');
        QTest::newRow("inconsistent pad bytes") << (QByteArray(13, 'a') + "\x02\x03\x03");
        QTest::newRow("whole block of 16 but one differs")
            << (QByteArray(1, '\x0f') + QByteArray(15, '\x10'));
        QTest::newRow("not whole blocks") << QByteArray("abc\x01");
        QTest::newRow("empty") << QByteArray();
    }
    void invalidPaddingIsRefused()
    {
        QFETCH(QByteArray, padded);
        const QAESEncryption aes(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
        QByteArray plain("left over");
        QVERIFY(!aes.removePadding(padded, &plain));
        QVERIFY(plain.isEmpty());
    }

    void decryptEngineFieldEdges()
    {
        QCOMPARE(decryptEngineField(QString(), key), QString());
        QCOMPARE(decryptEngineField(field("明文 text"), key), QStringLiteral("明文 text"));
        // Another key or a text that was never enciphered: no valid padding, no text.
        // Fixed keys: under a random pair the last byte is a valid pad now and then.
        const QByteArray ours("ABCDEFGHIJKLMNOPQRSTUVWX");
        const QString enciphered = QString::fromLatin1(opensslEncrypt("secret", ours));
        QCOMPARE(decryptEngineField(enciphered, ours), QStringLiteral("secret"));
        QCOMPARE(decryptEngineField(enciphered, QByteArray("XWVUTSRQPONMLKJIHGFEDCBA")), QString());
        QCOMPARE(decryptEngineField(QStringLiteral("not base64 at all!"), key), QString());
        QCOMPARE(decryptEngineField(field("secret"), QByteArray("short")), QString());
    }

    void enginesFromAnEncipheredFile()
    {
        App app;
        app.writeSettings({{"Engine/Key", QString::fromLatin1(key)}});
        QVERIFY(app.writeFile("/config/engines.json", engineFile(sampleDatas())));
        takeLog();

        Engines engines;
        QCOMPARE(keysOf(engines), (QStringList{"20240000000000001,BAIDU_TRANS", "4f3e2d1c,XF_ASR",
                                               "default,GOOGLE_ASR", "s1,AIUI", "s2,AIUI", "u1,"}));
        QCOMPARE(app.reports(), 0);

        const EngineConfig* iat = engines.engineMap.value("4f3e2d1c,XF_ASR");
        QCOMPARE(iat->urls, (QVector<QString>{"wss://iat.test/v2/iat", "wss://iat-minor.test/v2/iat"}));
        QCOMPARE(iat->appKey, QStringLiteral("key-B-0123"));
        QCOMPARE(iat->appSecret, QStringLiteral("secret-B-4567"));
        QCOMPARE(iat->desc, QStringLiteral("讯飞 听写"));
        QCOMPARE(iat->category, Engines::ASR);
        QCOMPARE(iat->getUrl(1), QStringLiteral("wss://iat-minor.test/v2/iat"));
        QVERIFY(!iat->isTransfer());

        const EngineConfig* baidu = engines.engineMap.value("20240000000000001,BAIDU_TRANS");
        QCOMPARE(baidu->appKey, QStringLiteral("1435660288"));
        QCOMPARE(baidu->category, Engines::TRANS);
        QCOMPARE(engines.engineMap.value("default,GOOGLE_ASR")->appSecret, QString::fromLatin1(kCredential));
        QCOMPARE(engines.engineMap.value("s2,AIUI")->urls, (QVector<QString>{QString(), "wss://b.test"}));
        QCOMPARE(int(engines.engineMap.value("u1,")->type), -1);
        QCOMPARE(engines.engineMap.value("u1,")->desc, QStringLiteral("unknown type"));

        // A single string is no URL list.
        const EngineConfig* single = engines.engineMap.value("s1,AIUI");
        QVERIFY(single->urls.isEmpty());
        QCOMPARE(single->getUrl(0), QString());
        QCOMPARE(app.reports("EngineConfig::getUrl - Invalid url!"), 1);
        QCOMPARE(iat->getUrl(-1), QString());
        QCOMPARE(app.reports("EngineConfig::getUrl - Invalid url!"), 2);
    }

    void fileThatGivesTheBuiltinTable_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" for no file
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("keyed"); // the deployment holds the registry key
        const QByteArray plain = QJsonDocument(QJsonObject{{"datas", QJsonArray{}}}).toJson();
        QTest::newRow("no file") << QByteArray("-") << "Failed to open engines JSON file:" << true;
        QTest::newRow("plain JSON") << plain << " file is not valid." << true;
        QTest::newRow("another key") << opensslEncrypt(plain, makeKey(), false) << " file is not valid."
                                     << true;
        QTest::newRow("no key configured")
            << opensslEncrypt(plain, key, false) << " file is not valid." << false;
        QTest::newRow("no datas member")
            << opensslEncrypt(QJsonDocument(QJsonObject{{"items", QJsonArray{}}}).toJson(), key, false)
            << " file is not valid." << true;
        QTest::newRow("an array") << opensslEncrypt("[]", key, false) << " file is not valid." << true;
        // Blocks of spaces end in no PKCS#7 padding; such a file is unreadable.
        QByteArray unpadded = plain.trimmed();
        unpadded += QByteArray(32 - unpadded.size() % 16, ' ');
        QTest::newRow("padding not valid")
            << opensslEncrypt(unpadded, key, false, {"-nopad"}) << " file is not valid." << true;
        QTest::newRow("empty file") << QByteArray("") << " file is not valid." << true;
    }
    void fileThatGivesTheBuiltinTable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, report);
        QFETCH(bool, keyed);
        App app;
        QVariantMap settings = deployment();
        if (!keyed)
            settings.remove("Engine/Key");
        app.writeSettings(settings);
        if (content != "-")
            QVERIFY(app.writeFile("/config/engines.json", content));

        Engines engines;
        QCOMPARE(keysOf(engines),
                 (QStringList{"12345678,BAIDU_OCR", "20240000000000002,BAIDU_TRANS", "a1a1a1a1,AIUI",
                              "b2b2b2b2,XF_ASR", "b2b2b2b2,XF_TRANS", "c3c3c3c3,AIUI", "c3c3c3c3,XF_ASR",
                              "default,GOOGLE_ASR", "default,GOOGLE_TRANS"}));
        QCOMPARE(app.reports(report), 1);
        QCOMPARE(app.reports(), 1);
        // Without the key the built-in credentials stay closed too.
        QCOMPARE(engines.engineMap.value("b2b2b2b2,XF_ASR")->appKey,
                 keyed ? QStringLiteral("key-b") : QString());
    }

    void builtinTableTakesTheDeploymentSettings()
    {
        App app;
        app.writeSettings(deployment());
        Engines engines;
        const auto at = [&](const char* k) { return engines.engineMap.value(QString::fromLatin1(k)); };

        QCOMPARE(at("20240000000000002,BAIDU_TRANS")->urls,
                 QVector<QString>{"http://bt.deploy.test/api/trans/vip/translate"});
        QCOMPARE(at("20240000000000002,BAIDU_TRANS")->appKey, QStringLiteral("1435660288"));
        QCOMPARE(at("20240000000000002,BAIDU_TRANS")->desc, QStringLiteral("百度翻译"));
        QVERIFY(at("12345678,BAIDU_OCR")->urls.isEmpty());
        QCOMPARE(at("12345678,BAIDU_OCR")->appSecret, QStringLiteral("ocr-secret"));
        QCOMPARE(at("a1a1a1a1,AIUI")->urls, QVector<QString>{"wss://aiui1.deploy.test/v1/aiui"});
        QVERIFY(at("a1a1a1a1,AIUI")->appSecret.isEmpty());
        const QVector<QString> iat{"wss://iat.deploy.test/v2/iat", "wss://minor.deploy.test/v2/iat"};
        QCOMPARE(at("b2b2b2b2,XF_ASR")->urls, iat);
        QCOMPARE(at("c3c3c3c3,XF_ASR")->urls, iat);
        QCOMPARE(at("c3c3c3c3,XF_ASR")->desc, QStringLiteral("讯飞 WebApi Bovrel(无繁体)"));
        QCOMPARE(at("c3c3c3c3,XF_ASR")->appSecret, QStringLiteral("secret-c"));
        QCOMPARE(at("c3c3c3c3,AIUI")->urls, QVector<QString>{"http://aiui2.deploy.test/v2/aiui"});
        // One account serves dictation and machine translation.
        QCOMPARE(at("b2b2b2b2,XF_TRANS")->urls, QVector<QString>{"https://its.deploy.test/v1/its"});
        QCOMPARE(at("b2b2b2b2,XF_TRANS")->appKey, QStringLiteral("key-b"));
        QCOMPARE(at("b2b2b2b2,XF_TRANS")->appSecret, QStringLiteral("secret-b"));
        QCOMPARE(at("default,GOOGLE_ASR")->appSecret, QString::fromLatin1(kCredential));
        QVERIFY(at("default,GOOGLE_ASR")->urls.isEmpty());
        QCOMPARE(at("default,GOOGLE_TRANS")->urls,
                 QVector<QString>{"https://gt.deploy.test/translate_a/single"});
        QCOMPARE(at("default,GOOGLE_TRANS")->category, Engines::TRANS);
        // The credentials never reach the debug text.
        QVERIFY(!engines.toString().contains("secret"));
        QCOMPARE(engines.toString().count('\n'), 9);
    }

    void emptyDatasGivesAnEmptyRegistry()
    {
        App app;
        app.writeSettings(deployment());
        QVERIFY(app.writeFile("/config/engines.json", engineFile(QJsonArray())));
        Engines engines;
        QVERIFY(engines.engines().isEmpty());
        QCOMPARE(app.reports(), 0);
        takeLog();
        QVERIFY(!engines.getEngine(Engines::ASR, "b2b2b2b2,XF_ASR"));
        QCOMPARE(countLines(takeLog(), "Failed to get engine: category - "), 1);
    }

    void lookups_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("found"); // key of the engine found, empty for none
        QTest::addColumn<QString>("warning");
        QTest::newRow("two parts") << int(Engines::ASR) << "4f3e2d1c,XF_ASR"
                                   << "4f3e2d1c,XF_ASR"
                                   << "";
        QTest::newRow("other category") << int(Engines::TRANS) << "4f3e2d1c,XF_ASR"
                                        << "4f3e2d1c,XF_ASR"
                                        << "Expected engine category is ";
        QTest::newRow("application id alone") << int(Engines::ASR) << "4f3e2d1c"
                                              << ""
                                              << "Failed to get engine: category - ";
        QTest::newRow("lower-case type name") << int(Engines::ASR) << "4f3e2d1c,xf_asr"
                                              << ""
                                              << "Failed to get engine: category - ";
        QTest::newRow("unknown application id") << int(Engines::ASR) << "ffffffff,XF_ASR"
                                                << ""
                                                << "Failed to get engine: category - ";
        QTest::newRow("third part not transfer") << int(Engines::ASR) << "4f3e2d1c,XF_ASR,relay"
                                                 << ""
                                                 << "Failed to get engine: category - ";
    }
    void lookups()
    {
        QFETCH(int, category);
        QFETCH(QString, setting);
        QFETCH(QString, found);
        QFETCH(QString, warning);
        App app;
        app.writeSettings({{"Engine/Key", QString::fromLatin1(key)}});
        QVERIFY(app.writeFile("/config/engines.json", engineFile(sampleDatas())));
        Engines engines;
        takeLog();
        EngineConfig* config = engines.getEngine(Engines::EngineCatetory(category), setting);
        QCOMPARE(config, found.isEmpty() ? nullptr : engines.engineMap.value(found));
        const QStringList lines = takeLog();
        if (warning.isEmpty())
            QCOMPARE(lines.size(), 0);
        else
            QCOMPARE(countLines(lines, warning), 1);
    }

    void emptySettingIsSilent()
    {
        App app;
        Engines engines;
        takeLog();
        QVERIFY(!engines.getEngine(Engines::ASR, QString()));
        QVERIFY(takeLog().isEmpty());
    }

    void transferConfiguration()
    {
        App app;
        app.writeSettings({{"Engine/Key", QString::fromLatin1(key)}});
        QVERIFY(app.writeFile("/config/engines.json", engineFile(sampleDatas())));
        auto engines = std::make_unique<Engines>();

        EngineConfig* transfer = engines->getEngine(Engines::ASR, "4f3e2d1c,XF_ASR,TRANSFER");
        QVERIFY(transfer);
        QVERIFY(transfer->isTransfer());
        QVERIFY(dynamic_cast<TranferEngineConfig*>(transfer));
        QCOMPARE(transfer->urls, (QVector<QString>{"wss://iat.test/v2/iat", "wss://iat-minor.test/v2/iat"}));
        QCOMPARE(transfer->appKey, QStringLiteral("key-B-0123"));
        QCOMPARE(transfer->appSecret, QStringLiteral("secret-B-4567"));
        QCOMPARE(transfer->desc, QStringLiteral("讯飞 听写"));
        QCOMPARE(transfer->category, Engines::ASR);
        QCOMPARE(transfer->type, Engines::XF_ASR);
        QCOMPARE(transfer->toString(), QStringLiteral("engine - {transfer , type: XF_ASR}"));
        QCOMPARE(engines->getEngine(Engines::ASR, "4f3e2d1c,XF_ASR,TRANSFER"), transfer);
        QCOMPARE(engines->engineMap.value("4f3e2d1c,XF_ASR,TRANSFER"), transfer);

        EngineConfig* base = engines->getEngine(Engines::ASR, "4f3e2d1c,XF_ASR");
        QVERIFY(base && base != transfer);
        QVERIFY(!base->isTransfer());
        QCOMPARE(base->toString(), QStringLiteral("engine - {appId: 4f3e2d1c, desc: 讯飞 听写}"));

        // No base engine: an empty transfer configuration, whose URL is an error.
        EngineConfig* orphan = engines->getEngine(Engines::ASR, "nobody,AIUI,transfer");
        QVERIFY(orphan && orphan->isTransfer());
        QVERIFY(orphan->urls.isEmpty() && orphan->appKey.isEmpty());
        QCOMPARE(orphan->getUrl(0), QString());
        QCOMPARE(app.reports("EngineConfig::getUrl - Invalid url!"), 1);

        // The registry deletes its transfer configurations through the base type.
        engines.reset();
    }

    void enumNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("category");
        QTest::newRow("type") << "GOOGLE_TRANS" << 7 << -1;
        QTest::newRow("category") << "OCR" << -1 << 2;
        QTest::newRow("lower case") << "asr" << -1 << -1;
        QTest::newRow("scoped") << "Engines::XF_ASR" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void enumNames()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(int, category);
        QCOMPARE(engineTypeFromName(name), type);
        QCOMPARE(engineCategoryFromName(name), category);
        if (type >= 0)
            QCOMPARE(engineTypeName(type), name);
        if (category >= 0)
            QCOMPARE(engineCategoryName(category), name);
    }
    void enumNameOfNoEnumerator()
    {
        QCOMPARE(engineTypeName(-1), QString());
        QCOMPARE(engineCategoryName(5), QString());
        QCOMPARE(engineTypeName(Engines::ENGINE_UNKNOWN), QStringLiteral("ENGINE_UNKNOWN"));
    }
};

CORVANE_TEST_MAIN(TestEngines)
#include "tst_engines.moc"
