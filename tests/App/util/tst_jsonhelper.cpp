/*
 * Feeds raw bytes, strings and key/value pairs to the JSON helper and checks both the result and
 * its side effects. For parsing, a table gives the expected document and the number of error
 * reports; that number must match the collected log lines and the scripts that reached the
 * fixture's view. Hence the log collector is installed before each case and the fixture is built
 * before the parse.
 */
#include "ReportFixture.h"
#include "TestMain.h"
#include "util/JsonHelper.h"

#include <QJsonArray>
#include <QUrl>

using namespace ReportTest;

class TestJsonHelper : public QObject
{
    Q_OBJECT

private slots:
    // Info: the statistics path repeats the message in a debug line.
    void init() { installLogCollector(QsLogging::InfoLevel); }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("percentDecode");
        QTest::addColumn<QByteArray>("expected"); // compact JSON, empty: null document
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("reason"); // the parser's text after "has error:", when checked

        const QByteArray object = R"({"a":"1 2","b":[1,"中"]})";
        // This encodes the braces, quotes and the UTF-8 bytes of the Chinese character too, so
        // without decoding the text starts with a percent sign and is not JSON.
        const QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(object));
        QTest::newRow("empty is no error") << QByteArray() << false << QByteArray() << 0 << QString();
        QTest::newRow("empty decoded") << QByteArray() << true << QByteArray() << 0 << QString();
        QTest::newRow("object") << object << false << object << 0 << QString();
        QTest::newRow("array") << QByteArray("[1,2]") << false << QByteArray("[1,2]") << 0 << QString();
        QTest::newRow("percent-encoded, decoding on") << encoded << true << object << 0 << QString();
        QTest::newRow("percent-encoded, decoding off") << encoded << false << QByteArray() << 1 << QString();
        QTest::newRow("plain object, decoding on") << object << true << object << 0 << QString();
        QTest::newRow("number at top")
            << QByteArray("42") << false << QByteArray() << 1 << QString("illegal value");
        QTest::newRow("string at top")
            << QByteArray("\"s\"") << false << QByteArray() << 1 << QString("illegal value");
        QTest::newRow("truncated") << QByteArray("{\"a\":") << false << QByteArray() << 1
                                   << QString("unterminated object");
        // A reply or file is all of its bytes, also past a zero byte.
        QTest::newRow("more after a zero byte")
            << QByteArray("{\"rc\":\"0\"}\0{\"rc\":\"1\"}", 21) << false << QByteArray() << 1
            << QString("garbage at the end of the document");
        // The real zero byte appears once this text is decoded, so a plain literal will do. The
        // row above has one in its literal and must pass the length: 10 + 1 + 10 = 21.
        QTest::newRow("more after an encoded zero byte")
            << QByteArray("%7B%7D%00x") << true << QByteArray() << 1
            << QString("garbage at the end of the document");
        // ZZ is not a pair of hex digits. One report is required, but its reason is left
        // unchecked.
        QTest::newRow("bad percent-encoding")
            << QByteArray("%7B%22a%22%3A%ZZ") << true << QByteArray() << 1 << QString();
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, percentDecode);
        QFETCH(QByteArray, expected);
        QFETCH(int, reports);
        QFETCH(QString, reason);

        Fixture f;
        const QJsonDocument doc = JsonHelper::Parse(bytes, percentDecode);
        if (expected.isEmpty())
            QVERIFY(doc.isNull());
        else
            QCOMPARE(doc.toJson(QJsonDocument::Compact),
                     QJsonDocument::fromJson(expected).toJson(QJsonDocument::Compact));

        // Both counts below need the same lines, so the log is taken once and kept.
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, QStringLiteral("JsonHelper::Parse() -  has error:")), reports);
        if (!reason.isEmpty())
            QCOMPARE(countLines(log, QStringLiteral("JsonHelper::Parse() -  has error:") + reason), 1);
        QCOMPARE(f.view->scripts().size(), reports);
        // No crash report for malformed JSON.
        QCOMPARE(f.crashEvents().size(), 0);
        if (reports)
            QVERIFY(f.view->scripts()[0].contains(
                "velto_stat_errormessage:'\"JsonHelper::Parse() -  has error:"));
    }

    void parseStringMatchesUtf8Bytes()
    {
        const QString text = QStringLiteral("{\"名字\":\"语音打字\"}");
        const QJsonDocument a = JsonHelper::ParseString(text);
        QVERIFY(a.isObject());
        QCOMPARE(a, JsonHelper::Parse(text.toUtf8()));
        QCOMPARE(a.object().value(QStringLiteral("名字")).toString(), QStringLiteral("语音打字"));
    }

    void builders()
    {
        QCOMPARE(JsonHelper::toJson("k", "v"), QStringLiteral(R"({"k":"v"})"));
        // The keys come out sorted, not in argument order: b is passed first and a is written
        // first.
        QCOMPARE(JsonHelper::toJson("b", "2", "a", "1"), QStringLiteral(R"({"a":"1","b":"2"})"));
        // Pairing stops at the shorter list, so z, which has no value, is dropped.
        QCOMPARE(JsonHelper::toJson(QStringList{"x", "y", "z"}, QStringList{"1", "2"}),
                 QStringLiteral(R"({"x":"1","y":"2"})"));
    }
};

CORVANE_TEST_GUI_MAIN(TestJsonHelper)
#include "tst_jsonhelper.moc"
