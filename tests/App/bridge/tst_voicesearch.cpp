// The command-word routes of the voice-search page on the store's keyword
// list, with keywords.json read back after every change: adding with its
// duplicate check, ids of one second, paging, labels, editing, deleting, and
// a list that cannot be written.

#include "AppDirScope.h"
#include "DeviceRouteFixture.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/HotwordKeywordStore.h"
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Compared with the whole message of the reply in listThatCannotBeWritten(), so changing the
// wording in the routes breaks its add, edit and delete rows.
const QString kSaveFailed = QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!");

// A reference to the list the routes work on. Assigning to its items skips the routes' trimming
// and duplicate check, and nothing reaches the file until something saves.
DataHandler<KeywordVO>& keywords()
{
    return HotwordKeywordStore::instance()->keywords;
}

// Text that is no JSON, or JSON that is an object, gives an empty array instead of an error, so an
// expected empty result proves little without a check of the code or message.
QJsonArray arrayOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

// Keeps the order of the entries. An entry without a keyword adds an empty string, so the count
// still matches.
QStringList wordsOf(const QJsonArray& entries)
{
    QStringList words;
    for (const QJsonValue& entry : entries)
        words << entry.toObject().value("keyword").toString();
    return words;
}

// The type travels as text, like the other route parameters. The label stays the same whatever the
// type, so a row such as "empty word" sends type 2 with the label of type 0.
QMap<QString, QVariant> keywordParams(const QString& keyword, int type = 0,
                                      const QString& content = QStringLiteral("/usr/bin/app"))
{
    return {{"keywordType", QString::number(type)},
            {"keywordTypeDesc", "程序/文件"},
            {"keyword", keyword},
            {"content", content}};
}

} // namespace

// Each test sends its changes through callRoute() and then compares up to three things: the reply,
// the list in memory through keywords(), and the file through saved(). The store is a single
// instance for the whole process, so init() has to empty it and give it a new folder before every
// test and every data row.
class tst_VoiceSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;

    QString listFile() const { return m_dir->filePath("/config/keywords.json"); }
    // The file as another start of the program reads it.
    QVector<KeywordVO> saved() const
    {
        // A handler of its own with an empty list, so what comes back was read from the file and
        // cannot be the store's copy in memory.
        DataHandler<KeywordVO> fresh;
        fresh.setFilePath("/config/keywords.json");
        fresh.load();
        return fresh.items;
    }
    // In file order, so comparing with a list of words also checks that nothing moved.
    QStringList savedWords() const
    {
        QStringList words;
        for (const KeywordVO& k : saved())
            words << k.keyword;
        return words;
    }
    // Puts records in place exactly as given, with their own ids, blanks and labels, which the add
    // route would not allow. A failed QCOMPARE here only leaves this helper; the calling test
    // still runs on.
    void startWith(const QVector<KeywordVO>& records)
    {
        keywords().items = records;
        QCOMPARE(keywords().save(), 0);
    }
    // Every add has to answer 0, so the words must differ by more than letter case and outer
    // blanks, or the route refuses them as duplicates.
    void addWords(const QStringList& words)
    {
        for (const QString& word : words)
            QCOMPARE(callRoute("voiceSearch/addKeyWord", keywordParams(word)).code, 0);
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(QsLogging::DebugLevel); }
    void init()
    {
        // The scope comes first, because load() below has to look in the new folder and not in
        // that of an earlier test.
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        m_dir->makeDir("/config");
        // Words of the preceding test or row would otherwise still be in memory and turn up in the
        // next save.
        keywords().items.clear();
        HotwordKeywordStore::instance()->autokeywords.items.clear();
        HotwordKeywordStore::instance()->load();
        // Drops what the setup logged, so that later counts see only lines of the test itself.
        takeLog();
    }
    // The old scope has to end here: make_unique in init() builds the new one before the
    // assignment would release the old.
    void cleanup() { m_dir.reset(); }

    void addKeyWord_data()
    {
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("words");
        // What the file holds before each row, and still has to hold after a refusal.
        const QStringList before{"chrome"};
        QTest::newRow("letter case differs")
            << keywordParams("Chrome") << 1 << "指令词重复, 请换一个指令词" << before;
        QTest::newRow("leading blank")
            << keywordParams(" chrome") << 1 << "指令词重复, 请换一个指令词" << before;
        QTest::newRow("trailing tab")
            << keywordParams("CHROME\t") << 1 << "指令词重复, 请换一个指令词" << before;
        QTest::newRow("new word, stored trimmed") << keywordParams("  记事本 ", 0, " /usr/bin/gedit  ") << 0
                                                  << "成功获取" << QStringList{"chrome", "记事本"};
        // An empty word is accepted, while the rows below are refused because a key is absent:
        // presence is checked, not content.
        QTest::newRow("empty word") << keywordParams("", 2) << 0 << "成功获取" << QStringList{"chrome", ""};
        auto noContent = keywordParams("vim");
        noContent.remove("content");
        QTest::newRow("no content") << noContent << 1 << "请求参数错误" << before;
        auto noType = keywordParams("vim");
        noType.remove("keywordType");
        QTest::newRow("no type") << noType << 1 << "请求参数错误" << before;
        QTest::newRow("no parameters") << QMap<QString, QVariant>() << 1 << "请求没有参数" << before;
    }
    void addKeyWord()
    {
        QFETCH(QVariantMap, params);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QStringList, words);
        addWords({"chrome"});
        const CefResult result = callRoute("voiceSearch/addKeyWord", params);
        QCOMPARE(result.request, QStringLiteral("voiceSearch/addKeyWord"));
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        QCOMPARE(savedWords(), words);
        // A successful add answers with the whole list, not just the new entry. The new word goes
        // to the end, which is why last() finds it.
        if (code == 0) {
            QCOMPARE(wordsOf(arrayOf(result.data)), words);
            QCOMPARE(saved().last().content, params.value("content").toString().trimmed());
        } else {
            QCOMPARE(result.data, QString());
        }
    }

    // Ids stay apart within one second and past ids from the future.
    void idsAreDistinct()
    {
        addWords({"one", "two", "three"});
        const QVector<KeywordVO> list = saved();
        QCOMPARE(list.size(), 3);
        // Taken after the adds, so the first id cannot be later than it; the five seconds below
        // allow for a slow run.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(list.at(0).id >= now - 5 && list.at(0).id <= now);
        QVERIFY(list.at(1).id > list.at(0).id);
        QVERIFY(list.at(2).id > list.at(1).id);

        // The second one is reached by its own id.
        QCOMPARE(callRoute("voiceSearch/editKeyWord",
                           {{"id", QString::number(list.at(1).id)}, {"keyword", "zwei"}})
                     .code,
                 0);
        QCOMPARE(callRoute("voiceSearch/deleteKeyWord", {{"id", QString::number(list.at(2).id)}}).code, 0);
        QCOMPARE(savedWords(), (QStringList{"one", "zwei"}));

        // Appended in memory only; the add that follows writes it to the file along with its own
        // word. With the last id at now + 1000, the clock is behind, so the new id becomes now +
        // 1001.
        KeywordVO future(0, "later", "/x", "");
        future.id = now + 1000;
        keywords().items.append(future);
        addWords({"after"});
        QCOMPARE(saved().last().id, now + 1001);
    }

    void pages_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // Fifteen words, w0 to w14: page 2 of size 10 starts at (2 - 1) * 10 = 10 and has 5 left.
        // Page 3 would start at 20, past the end, and is empty.
        QTest::newRow("second page of 10") << QStringList{"pageSize=10", "pageNo=2"} << 10 << 5;
        QTest::newRow("first page of 5") << QStringList{"pageSize=5", "pageNo=1"} << 0 << 5;
        QTest::newRow("third page of 10") << QStringList{"pageSize=10", "pageNo=3"} << 0 << 0;
        // A size or page below 1 is no error: the array is empty, and totalNum still says 15.
        QTest::newRow("size 0") << QStringList{"pageSize=0", "pageNo=1"} << 0 << 0;
        QTest::newRow("size -3") << QStringList{"pageSize=-3", "pageNo=2"} << 0 << 0;
        QTest::newRow("page 0") << QStringList{"pageSize=10", "pageNo=0"} << 0 << 0;
        QTest::newRow("page -1") << QStringList{"pageSize=10", "pageNo=-1"} << 0 << 0;
    }
    void pages()
    {
        QFETCH(QStringList, params);
        QFETCH(int, first);
        QFETCH(int, count);
        QStringList words;
        for (int i = 0; i < 15; ++i)
            words << QStringLiteral("w%1").arg(i);
        addWords(words);
        const CefResult result = callRoute("voiceSearch/getKeyWords", paramsOf(params));
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        const QJsonObject data = objectOf(result.data);
        QCOMPARE(data.keys(), (QStringList{"array", "totalNum"}));
        QCOMPARE(data.value("totalNum").toInt(), 15);
        QCOMPARE(wordsOf(data.value("array").toArray()), words.mid(first, count));
    }

    void wholeListWithoutPaging()
    {
        addWords({"a", "b", "c"});
        // Paging needs both parameters. With only one of them the reply is the plain array, not
        // the object with "array" and "totalNum".
        for (const QStringList& params : {QStringList(), QStringList{"pageSize=2"}, QStringList{"pageNo=1"}})
            QCOMPARE(wordsOf(arrayOf(callRoute("voiceSearch/getKeyWords", paramsOf(params)).data)),
                     (QStringList{"a", "b", "c"}));
        // Calls the handler directly with null for both arguments, which must also give the whole
        // list.
        const RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, "voiceSearch/getKeyWords");
        QCOMPARE(arrayOf(entry->handler(nullptr, nullptr).data).size(), 3);
    }

    // The label comes from the type; the texts are shown trimmed.
    void listEntries()
    {
        KeywordVO site(5, " 新闻 ", " https://news.example.com/ ", "stale label");
        site.id = 11;
        KeywordVO program(0, "editor", "/usr/bin/gedit", "");
        program.id = 12;
        // Set up past the add route, since that one would store the texts trimmed and leave
        // nothing for the listing to trim.
        startWith({site, program});
        const QJsonArray list = arrayOf(callRoute("voiceSearch/getKeyWords").data);
        QCOMPARE(list.at(0).toObject(), (QJsonObject{{"content", "https://news.example.com/"},
                                                     {"id", 11},
                                                     {"keyword", "新闻"},
                                                     {"keywordType", 5},
                                                     {"keywordTypeDesc", "网站"}}));
        QCOMPARE(list.at(1).toObject().value("keywordTypeDesc").toString(), QStringLiteral("程序/文件"));
        // Types 1 and 5 share one label.
        QCOMPARE(Handle_VoiceSearch::keywordTypeName(1), QStringLiteral("网站"));
    }

    void editKeepsWhatIsNotSent()
    {
        addWords({"first", "second"});
        const KeywordVO before = saved().at(0);
        const CefResult result = callRoute("voiceSearch/editKeyWord",
                                           {{"id", QString::number(before.id)}, {"content", "  /opt/new  "}});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        const KeywordVO after = saved().at(0);
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.keyword, QStringLiteral("first"));
        QCOMPARE(after.keywordType, before.keywordType);
        QCOMPARE(after.keywordTypeDesc, before.keywordTypeDesc);
        QCOMPARE(after.content, QStringLiteral("/opt/new"));
        // The edited entry keeps its place in the list.
        QCOMPARE(savedWords(), (QStringList{"first", "second"}));
        // No duplicate check on an edit.
        QCOMPARE(
            callRoute("voiceSearch/editKeyWord", {{"id", QString::number(before.id)}, {"keyword", "second"}})
                .code,
            0);
        QCOMPARE(savedWords(), (QStringList{"second", "second"}));
    }

    void editAndDeleteRefusals_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("edit, no parameters")
            << "voiceSearch/editKeyWord" << QStringList() << 1 << "请求没有参数";
        QTest::newRow("edit, no id") << "voiceSearch/editKeyWord" << QStringList{"keyword=x"} << 1
                                     << "请求中没有带有效参数";
        QTest::newRow("edit, unknown id")
            << "voiceSearch/editKeyWord" << QStringList{"id=4242", "keyword=x"} << 1 << "没有该关键字";
        // Text that is no number gets the same answer as an id nobody has.
        QTest::newRow("edit, id not a number")
            << "voiceSearch/editKeyWord" << QStringList{"id=abc"} << 1 << "没有该关键字";
        QTest::newRow("delete, no parameters")
            << "voiceSearch/deleteKeyWord" << QStringList() << 1 << "请求没有参数";
        // The keyword sent does match the stored word, but only an id selects what to delete.
        QTest::newRow("delete, no id")
            << "voiceSearch/deleteKeyWord" << QStringList{"keyword=keep"} << 1 << "请求中没有带有效参数";
        // Unlike an edit, deleting an unknown id counts as success: the list comes back unchanged
        // and only the log tells.
        QTest::newRow("delete, unknown id")
            << "voiceSearch/deleteKeyWord" << QStringList{"id=4242"} << 0 << "成功获取";
    }
    void editAndDeleteRefusals()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, params);
        QFETCH(int, code);
        QFETCH(QString, message);
        addWords({"keep"});
        const CefResult result = callRoute(route, paramsOf(params));
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        QCOMPARE(savedWords(), QStringList{"keep"});
        if (code == 0) {
            QCOMPARE(wordsOf(arrayOf(result.data)), QStringList{"keep"});
            QCOMPARE(countLines(takeLog(), "指令词未找到，删除失败 - id : 4242"), 1);
        }
        // Whatever happened, the next add adds.
        addWords({"next"});
        QCOMPARE(savedWords(), (QStringList{"keep", "next"}));
    }

    // The folder went away after start: the change is refused with the text
    // of the toast, and the list stays as it was in memory and on disk.
    void listThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("add") << "voiceSearch/addKeyWord"
                             << QStringList{"keywordType=0", "keywordTypeDesc=x", "keyword=new",
                                            "content=/x"};
        // The id exists only once the word has been added, so %1 is filled in by the test. The add
        // row has no %1 and stays as it is.
        QTest::newRow("edit") << "voiceSearch/editKeyWord" << QStringList{"id=%1", "keyword=renamed"};
        QTest::newRow("delete") << "voiceSearch/deleteKeyWord" << QStringList{"id=%1"};
    }
    void listThatCannotBeWritten()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, params);
        addWords({"kept"});
        const qint64 id = keywords().items.at(0).id;
        params.replaceInStrings("%1", QString::number(id));
        // Removed only after "kept" was saved, so the failure hits the change under test and not
        // the setup.
        QVERIFY(QDir(m_dir->filePath("/config")).removeRecursively());
        takeLog();

        const CefResult result = callRoute(route, paramsOf(params));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, kSaveFailed);
        QCOMPARE(result.data, QString());
        QCOMPARE(countLines(takeLog(), "Failed to create or write file:"), 1);
        QCOMPARE(keywords().items.size(), 1);
        // A change applied in memory before the failed write would show here: a renamed word after
        // the edit, a missing one after the delete, a second one after the add.
        QCOMPARE(keywords().items.at(0).keyword, QStringLiteral("kept"));
        QCOMPARE(keywords().items.at(0).id, id);
        QCOMPARE(wordsOf(arrayOf(callRoute("voiceSearch/getKeyWords").data)), QStringList{"kept"});
        // Once the folder is back the same change goes through.
        m_dir->makeDir("/config");
        // For the add this also shows that the refused word left no trace, as it would now be
        // turned down as a duplicate.
        QCOMPARE(callRoute(route, paramsOf(params)).code, 0);
    }
};

CORVANE_TEST_GUI_MAIN(tst_VoiceSearch)
#include "tst_voicesearch.moc"
