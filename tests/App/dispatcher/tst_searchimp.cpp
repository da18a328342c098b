/*
 * Checks what a spoken text opens: the target of a matching keyword, or else a web search, and at
 * which point of the voice flow that happens. The rows of match() write their words to the keyword
 * files, load them back through the shared HotwordKeywordStore and call search() directly, while
 * UrlCatcher collects the opened addresses. The other two tests start a real program and drive the
 * whole flow with a scripted engine. The store outlives each test, so cleanup() empties its lists.
 */
#include "DispatcherFixture.h"
#include "TestMain.h"

#include "config/HotwordKeywordStore.h"
#include "form/dialog/TypingMicDialog.h"
#include "logic/businessLogic/SearchImp.h"
#include "orm/data/KeywordVO.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace DispatcherTest;

namespace {

// One keyword entry as the rows write it. In these tests type 2 carries a web address, 1 a folder,
// 0 and 3 a program or its path, and 7 a type that opens nothing.
struct Word
{
    int type;
    QString keyword;
    QString content;
};


} // namespace

// Lets the word lists travel through the QTest columns, which hold QVariant values.
Q_DECLARE_METATYPE(QList<Word>)

class TestSearchImp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<UrlCatcher> catcher;

    // Writes both lists to their files and loads them back.
    void storeWords(const QList<Word>& user, const QList<Word>& automatic)
    {
        // A failed QCOMPARE in this helper marks the test as failed but returns only from the
        // helper; the calling test goes on.
        HotwordKeywordStore* store = HotwordKeywordStore::instance();
        store->load();
        store->keywords.items.clear();
        store->autokeywords.items.clear();
        for (const Word& w : user)
            store->keywords.items << KeywordVO(w.type, w.keyword, w.content, QString());
        for (const Word& w : automatic)
            store->autokeywords.items << KeywordVO(w.type, w.keyword, w.content, QString());
        QCOMPARE(store->keywords.save(), 0);
        QCOMPARE(store->autokeywords.save(), 0);
        // Emptying the lists between save and load makes the sizes compared below come from the
        // files and not from what was still in memory.
        store->keywords.items.clear();
        store->autokeywords.items.clear();
        store->load();
        QCOMPARE(store->keywords.items.size(), user.size());
        QCOMPARE(store->autokeywords.items.size(), automatic.size());
    }

private slots:
    void initTestCase()
    {
        installLogCollector();
        registerAiui("ws://127.0.0.1:9/v2/aiui");
    }
    void init()
    {
        app = std::make_unique<AppFolder>();
        catcher = std::make_unique<UrlCatcher>();
        takeLog();
    }
    void cleanup()
    {
        catcher.reset();
        // The store is a single shared instance, so words left here would still be in memory when
        // the next test starts.
        HotwordKeywordStore::instance()->keywords.items.clear();
        HotwordKeywordStore::instance()->autokeywords.items.clear();
        app.reset();
    }

    void match_data()
    {
        QTest::addColumn<QList<Word>>("user");
        QTest::addColumn<QList<Word>>("automatic");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<QStringList>("opened");
        const QList<Word> none;
        QTest::newRow("the text holds the keyword")
            << QList<Word>{{2, "新闻", "news.example"}} << none << "请打开新闻页面" << true
            << QStringList{"http://news.example"};
        QTest::newRow("the keyword holds the text")
            << QList<Word>{{2, "百度一下", "https://baidu.example/"}} << none << "百度" << true
            << QStringList{"https://baidu.example/"};
        QTest::newRow("trimmed and without letter case")
            << QList<Word>{{2, " GitHub ", "https://github.example/"}} << none << "open github now" << true
            << QStringList{"https://github.example/"};
        // The keyword trims to an empty string, which every text contains. It stands first in the
        // list and the first match wins, so the exact keyword after it is not reached.
        QTest::newRow("an empty keyword matches every text")
            << QList<Word>{{2, "  ", "https://all.example/"}, {2, "天气", "https://weather.example/"}} << none
            << "天气" << true << QStringList{"https://all.example/"};
        // The user's longer keyword contains the spoken text and so already matches; the exact
        // automatic word is not looked at.
        QTest::newRow("user words before automatic ones")
            << QList<Word>{{2, "天气预报", "https://user.example/"}}
            << QList<Word>{{2, "天气", "https://auto.example/"}} << "天气" << true
            << QStringList{"https://user.example/"};
        QTest::newRow("automatic words when no user word matches")
            << QList<Word>{{2, "股票", "https://user.example/"}}
            << QList<Word>{{2, "天气", "https://auto.example/"}} << "天气" << true
            << QStringList{"https://auto.example/"};
        // The dots in my.folder and report.exe make two, so the path is opened as a file URL,
        // whereas startsAProgram() covers targets that are run.
        QTest::newRow("two dots: opened as a path")
            << QList<Word>{{0, "报告", "/srv/my.folder/report.exe"}} << none << "报告" << true
            << QStringList{"file:///srv/my.folder/report.exe"};
        QTest::newRow("a folder") << QList<Word>{{1, "下载", "/home/u/Downloads"}} << none << "下载" << true
                                  << QStringList{"file:///home/u/Downloads"};
        // A match that opens nothing still returns true and does not fall back to the web search.
        QTest::newRow("another type matches and opens nothing")
            << QList<Word>{{7, "静音", "x"}} << none << "静音" << true << QStringList();
        // Encoding keeps the text one query value: unencoded, & would begin a new parameter and #
        // would cut off the rest as a fragment.
        QTest::newRow("no match: a web search, the text encoded")
            << QList<Word>{{2, "新闻", "news.example"}} << none << "a&b#c d" << false
            << QStringList{"http://www.search.example/s?wd=a%26b%23c%20d"};
        // The empty text is turned away before any matching, since the blank keyword in this row
        // would otherwise match it.
        QTest::newRow("empty text opens nothing") << QList<Word>{{2, "  ", "https://all.example/"}} << none << ""
                                                  << false << QStringList();
    }
    void match()
    {
        QFETCH(QList<Word>, user);
        QFETCH(QList<Word>, automatic);
        QFETCH(QString, spoken);
        QFETCH(bool, matched);
        QFETCH(QStringList, opened);
        storeWords(user, automatic);
        Device device;
        device.settings->search_engine = "www.search.example/s?wd=";
        SearchImp search;
        search.setContext(&device.context);
        QCOMPARE(search.search(spoken), matched);
        QCOMPARE(catcher->urls, opened);
        // The title shows the spoken text in every row, whether it matched, went to the web or was
        // empty.
        QCOMPARE(search.tipDialog()->titleLabel()->text(), QString("语音搜索: ") + spoken);
    }

    // name.exe is started as a program, without a shell.
    void startsAProgram()
    {
        const QString marker = app->filePath("/started");
        const QString program = app->makeDir("/bin") + "/mark.exe";
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The program is a shell script despite its .exe name; the system runs it by its first
        // line. It writes the number of its arguments, so "0" shows both that it ran and that
        // nothing was passed to it.
        file.write(QString("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        storeWords({{3, "标记", program}}, {});
        Device device;
        SearchImp search;
        search.setContext(&device.context);
        QVERIFY(search.search("标记"));
        // The shell makes the file before it writes into it.
        const auto written = [&marker] {
            // A file that does not exist yet and one that is still empty both give an empty array,
            // so the comparison below simply tries again until the content is there.
            QFile out(marker);
            return out.open(QIODevice::ReadOnly) ? out.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE(written(), QByteArray("0"));

        storeWords({{0, "缺失", "missing.exe"}}, {});
        takeLog();
        // The result tells that the keyword matched, not that the program started; the failed
        // start shows in the log alone, and no address is opened in its place.
        QVERIFY(search.search("缺失"));
        bool logged = false;
        for (const QString& line : takeLog())
            logged = logged || line.contains("程序启动失败 missing.exe");
        QVERIFY(logged);
        QVERIFY(catcher->urls.isEmpty());
    }

    // In the flow: finals while the key is held only collect; every final
    // after the stop searches with all the text so far.
    void searchesOnlyAfterTheStop()
    {
        // With no keywords stored, every search in this test has to become a web search.
        storeWords({}, {});
        // Set up before the function is switched on, because the flow takes its engine at that
        // moment and last() returns it.
        ScriptedEngines engines;
        Device device;
        device.settings->search_engine = "https://s.example/?q=";
        FunctionImpl functions(nullptr, &device.context);
        functions.invokeFunction(ActionType_VoiceSearch, QuilletFunctionFlags(FunctionFlag_On), QString());
        SearchImp* search = functions.searchHandler().data();
        QVERIFY(search->listening);
        QCOMPARE(search->tipDialog()->titleLabel()->text(), QString("请说话"));
        ScriptedEngine* engine = engines.last();
        engine->push(partial("天"));
        engine->push(final("天气，"));
        // The absence of a search cannot be polled for, so the test allows a fixed time in which a
        // wrong one would show up.
        QTest::qWait(50);
        QVERIFY(catcher->urls.isEmpty());
        functions.invokeFunction(ActionType_VoiceSearch, QuilletFunctionFlags(FunctionFlag_Off), QString());
        QTRY_COMPARE(engine->stops, 1);
        QVERIFY(!search->listening);
        // The stop alone does not search, although text has already been collected; it takes a
        // further final result.
        QVERIFY(catcher->urls.isEmpty());

        engine->push(partial("北"));
        QTest::qWait(50);
        QVERIFY(catcher->urls.isEmpty());
        engine->push(final("北京。"));
        QTRY_COMPARE(catcher->urls.size(), 1);
        QVERIFY(search->tipDialog()->isVisible());
        // Collected over the stop: "天气，" from before it and "北京。" from after it are joined without
        // their punctuation.
        QCOMPARE(search->tipDialog()->titleLabel()->text(), QString("语音搜索: 天气北京"));
        // The collected text is not emptied by a search, so this final searches for all three
        // parts, 天气北京明天, and not for 明天 alone.
        engine->push(final("明天"));
        QTRY_COMPARE(catcher->urls.size(), 2);
        const QString all = QString::fromLatin1(QUrl::toPercentEncoding("天气北京明天"));
        QCOMPARE(catcher->urls.last(), "https://s.example/?q=" + all);
        QTRY_VERIFY(!search->tipDialog()->isVisible());
    }
};

CORVANE_TEST_GUI_MAIN(TestSearchImp)
#include "tst_searchimp.moc"
