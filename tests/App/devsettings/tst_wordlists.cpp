/*
 * Checks that the hot-word and keyword lists survive a trip through their JSON files and that bad
 * input is handled in a fixed way. Each test gets a fresh application folder, puts JSON into it or
 * fills a list in memory, then loads, saves or imports and compares the result. Message boxes go
 * to a handler that records them in boxes, so a test can check the exact text or that none came
 * up. The store is one shared instance, so its lists are emptied before each test.
 */
#include "AppDirScope.h"
#include "TestMain.h"
#include "config/HotwordKeywordStore.h"
#include "qui/ui/QUIHelper.h"

#include <QFile>

#include <memory>

namespace {

struct Box
{
    QString text;
    int type;
};

} // namespace

class TestWordLists : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> app;
    QVector<Box> boxes;
    // Outlives each test's folder: init() swaps the folder and empties the lists, while this
    // pointer stays the same.
    HotwordKeywordStore* store = HotwordKeywordStore::instance();

    // A failed QVERIFY here returns from this helper only; the test is marked as failed, but the
    // calling slot runs on.
    void writeList(const char* name, const QByteArray& bytes)
    {
        QVERIFY(TestSupport::writeFile(app->filePath(QString("/config/") + name), bytes));
    }

private slots:
    void init()
    {
        app = std::make_unique<TestSupport::AppDirScope>();
        app->makeDir("/config");
        boxes.clear();
        QUIHelper::setMessageBoxHandler([this](const QString& text, int type) {
            boxes.append({text, type});
            return 0;
        });
        // load() appends to what a list already holds, so items left by an earlier test would
        // upset the counts of the next one.
        store->hotwords.items.clear();
        store->keywords.items.clear();
        store->autokeywords.items.clear();
    }

    void cleanup()
    {
        // The recording handler captures this fixture, so it is taken out after every test.
        QUIHelper::setMessageBoxHandler({});
        app.reset();
    }

    // In the file the word is percent-encoded UTF-8 and index is text ("2"), while id is a plain
    // number; in memory they are a QString, an int and a qint64.
    void hotwordExampleRoundTripsByteForByte()
    {
        const QByteArray file =
            R"([{"entityType":"Base","hotword":"%E4%BD%A0%E5%A5%BD","id":5,"index":"2"}])";
        writeList("hotwords.json", file);
        store->load();

        QCOMPARE(store->hotwords.filePath, app->filePath("/config/hotwords.json"));
        QCOMPARE(store->hotwords.items.size(), 1);
        const HotwordVO& word = store->hotwords.items.first();
        QCOMPARE(word.hotword, QString("你好"));
        QCOMPARE(word.index, 2);
        QCOMPARE(word.id, qint64(5));

        // With the input file gone, the comparison below can only pass on bytes that save() wrote
        // itself.
        QFile::remove(store->hotwords.filePath);
        QCOMPARE(store->hotwords.save(), 0);
        QCOMPARE(TestSupport::readFile(store->hotwords.filePath), file);
        QVERIFY(boxes.isEmpty());
    }

    void keywordsRoundTrip()
    {
        store->load(); // no files: every list empty
        QVERIFY(store->keywords.items.isEmpty() && store->autokeywords.items.isEmpty());

        KeywordVO detected(3, "记事本", "/usr/bin/gedit %U", "自动检测关键词");
        QCOMPARE(detected.keywordType, 3);
        QCOMPARE(detected.keyword, QString("记事本"));
        QCOMPARE(detected.content, QString("/usr/bin/gedit %U"));
        QCOMPARE(detected.keywordTypeDesc, QString("自动检测关键词"));
        // This is 2^53 + 1. Held as a double it would become 9007199254740992, and the id
        // comparison after reloading would fail.
        detected.id = 9007199254740993LL; // beyond a double's exact range
        store->autokeywords.items << detected << KeywordVO(1, "新闻", "https://news.example/?q=a&b", "网站");
        QCOMPARE(store->autokeywords.save(), 0);

        const QByteArray bytes = TestSupport::readFile(store->autokeywords.filePath);
        // The file must be plain ASCII, so the Chinese text has to be escaped. Without the cast, a
        // signed char above 0x7F would be negative and pass the test.
        for (char c : bytes)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, bytes.constData());

        // Without this the reload would append, giving four items instead of two.
        store->autokeywords.items.clear();
        store->autokeywords.load();
        QCOMPARE(store->autokeywords.items.size(), 2);
        const KeywordVO& back = store->autokeywords.items.at(0);
        QCOMPARE(back.id, detected.id);
        QCOMPARE(back.keywordType, 3);
        QCOMPARE(back.keyword, detected.keyword);
        QCOMPARE(back.content, detected.content);
        QCOMPARE(back.keywordTypeDesc, detected.keywordTypeDesc);
        QCOMPARE(store->autokeywords.items.at(1).content, QString("https://news.example/?q=a&b"));
        QVERIFY(boxes.isEmpty());
    }

    void import_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("message");

        const QByteArray word1 =
            R"({"entityType":"Base","id":1,"keywordType":0,"keyword":"%E8%AE%B0%E4%BA%8B%E6%9C%AC","content":"a","keywordTypeDesc":""})";
        const QByteArray word2 = R"({"entityType":"Base","id":2,"keyword":"two"})";
        const QByteArray wrong = R"({"entityType":"KeywordVO","id":3,"keyword":"three"})";
        const QByteArray untyped = R"({"id":4,"keyword":"four"})";

        QTest::newRow("empty array") << QByteArray("[]") << QStringList() << false << QString();
        QTest::newRow("two records") << "[" + word1 + "," + word2 + "]" << QStringList{"记事本", "two"}
                                     << false << QString();
        // The second record ends the import: the first stays in the list, and word2 is not reached
        // although it is valid.
        QTest::newRow("wrong type stops, keeps the first")
            << "[" + word1 + "," + wrong + "," + word2 + "]" << QStringList{"记事本"} << true
            << QString("导入数据的实际类型为KeywordVO, 和预期类型Base不匹配");
        // A missing type counts as an empty one, so the message has nothing between its first
        // words and the comma.
        QTest::newRow("missing type") << "[" + untyped + "," + word2 + "]" << QStringList() << true
                                      << QString("导入数据的实际类型为, 和预期类型Base不匹配");
        QTest::newRow("non-objects skipped")
            << "[1,\"x\",null," + word2 + "]" << QStringList{"two"} << false << QString();
        // Valid JSON of the wrong shape and broken JSON both give an empty list without a message;
        // neither counts as stopped.
        QTest::newRow("object, not array") << word1 << QStringList() << false << QString();
        QTest::newRow("not json") << QByteArray("[{oops") << QStringList() << false << QString();
    }
    void import()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, words);
        QFETCH(bool, stopped);
        QFETCH(QString, message);

        writeList("keywords.json", text);
        store->load();
        QStringList loaded;
        for (const KeywordVO& k : qAsConst(store->keywords.items))
            loaded << k.keyword;
        QCOMPARE(loaded, words);

        QCOMPARE(boxes.size(), stopped ? 1 : 0);
        if (stopped) {
            QCOMPARE(boxes.first().text, message);
            QCOMPARE(boxes.first().type, 0);
        }

        // The same text goes straight through importKeywords(), whose true means stopped early,
        // not success. Records read before the stop remain in items.
        QVector<KeywordVO> items;
        QCOMPARE(importKeywords(QString::fromUtf8(text), items), stopped);
        QCOMPARE(items.size(), words.size());
    }

    void hotwordIndexMustBeText()
    {
        QVector<HotwordVO> items;
        QVERIFY(!importHotwords(R"([{"entityType":"Base","hotword":"a","index":2}])", items));
        QCOMPARE(items.size(), 1);
        // A numeric index is not read. The record is kept, but its index becomes the largest
        // 32-bit int, and the import does not stop.
        QCOMPARE(items.first().index, 2147483647);
        // The hot-word list's expected type is the value objects' too.
        QVERIFY(importHotwords(R"([{"entityType":"HotwordVO","hotword":"b","index":"1"}])", items));
        QCOMPARE(items.size(), 1);
        QCOMPARE(boxes.first().text, QString("导入数据的实际类型为HotwordVO, 和预期类型Base不匹配"));
    }

    void importAppends()
    {
        writeList("hotwords.json", R"([{"entityType":"Base","hotword":"b","index":"1"}])");
        // An item already in memory keeps position 0, and the record from the file lands at
        // position 1.
        store->hotwords.items.append(HotwordVO());
        store->load();
        QCOMPARE(store->hotwords.items.size(), 2);
        QCOMPARE(store->hotwords.items.at(1).hotword, QString("b"));
    }
};

CORVANE_TEST_MAIN(TestWordLists)
#include "tst_wordlists.moc"
