/*
 * Checks the built-in table of language rows that the engines' codes and display texts come from.
 * One table is built after a small set of UI texts is loaded, and the tests then read it through
 * its list of rows and its two indexes, by key and by full param. Duplicate rows stay in the list
 * while an index keeps the later one, which is why row and index counts differ. Tests that need
 * other texts or extra rows build a table of their own, leaving the shared one unchanged.
 */
#include "TestMain.h"
#include "TestSupport.h"

#include "LangHelper.h"
#include "config/language/Languages.h"

#include <QTranslator>

#include <memory>

using Row = Languages::LanguageParam;

class TestLanguageTable : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and only read after initTestCase, so the expected counts and ids do not
    // depend on which tests ran before.
    std::unique_ptr<Languages> table;

    // A UI-text table for the display texts, loaded before the next table is built.
    static void loadUiTexts(const QByteArray& json)
    {
        // The directory is temporary and goes away on return, so the JSON has to be read within
        // this call.
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("en.json"), json));
        LangHelper::loadLangJson(dir.path() + "/", "en");
    }

    // An index string is the engine type number, a dash and the key, as in "4-高棉语". The lookup
    // returns null when there is no such row.
    const Row* byKey(const QString& indexString) const { return table->paramsByKey.value(indexString); }
    const Row* byFullParam(const QString& indexString) const
    {
        return table->paramsByFullParam.value(indexString);
    }

private slots:
    void initTestCase()
    {
        // The texts must be loaded before the table is built, because rows take their display text
        // at construction. i18n_es is left out so that a row falling back to its stored default
        // can be tested.
        loadUiTexts(R"({"mandarin": "Mandarin", "i18n_en": "English", "i18n_af-ZA": "Afrikaans"})");
        table = std::make_unique<Languages>();
    }

    // Where the key count is below the row count, rows share a key and the later one took the
    // place in the index: two in BAIDU_TRANS, one in GOOGLE_TTS and three in GOOGLE_ASR. The
    // shared ids chain up, so adding a row shifts the first id of the types after it: XF_TRANS
    // ends at 47 and BAIDU_TRANS starts at 48, whose 209 rows put GOOGLE_TTS at 257.
    void rowsPerEngineType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("firstId");
        QTest::addColumn<int>("keys"); // rows left in the key index
        QTest::newRow("AIUI") << int(Engines::AIUI) << 23 << 1 << 23;
        QTest::newRow("XF_ASR") << int(Engines::XF_ASR) << 49 << 1 << 49;
        QTest::newRow("XF_TRANS") << int(Engines::XF_TRANS) << 47 << 1 << 47;
        QTest::newRow("BAIDU_TRANS") << int(Engines::BAIDU_TRANS) << 209 << 48 << 207;
        QTest::newRow("GOOGLE_TTS") << int(Engines::GOOGLE_TTS) << 58 << 257 << 57;
        QTest::newRow("BAIDU_OCR") << int(Engines::BAIDU_OCR) << 8 << 315 << 8;
        QTest::newRow("GOOGLE_ASR") << int(Engines::GOOGLE_ASR) << 110 << 323 << 107;
        QTest::newRow("GOOGLE_TRANS") << int(Engines::GOOGLE_TRANS) << 112 << 433 << 112;
    }
    void rowsPerEngineType()
    {
        QFETCH(int, type);
        QFETCH(int, rows);
        QFETCH(int, firstId);
        QFETCH(int, keys);
        QVector<int> ids;
        // Taken from the full list, so rows replaced in the index are counted too. The ids are
        // collected in list order, which the loop below relies on.
        for (const Row* row : table->allRows()) {
            if (row->type == type)
                ids << row->id;
        }
        QCOMPARE(ids.size(), rows);
        // Consecutive within the type: the iFlytek speech groups restart at 1,
        // the other six share one count.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids.at(i), firstId + i);
        // paramsOfType reads the key index, so its size is the number of distinct keys and not of
        // rows.
        QCOMPARE(table->paramsOfType(Engines::EngineType(type)).size(), keys);
    }

    void allRowsAndCounter()
    {
        // The six types with a shared count have 544 rows, and the two speech groups add 23 and
        // 49, which gives 616.
        QCOMPARE(table->allRows().size(), 616);
        // The counter holds the last id given, not the next free one: GOOGLE_TRANS starts at 433
        // and its 112 rows end at 544.
        QCOMPARE(table->nextId, 544);
    }

    // The rows cover both indexes. A "full:" entry is used where the full param alone must find
    // the right row, above all when several rows share it.
    void edgeRows_data()
    {
        QTest::addColumn<QString>("index"); // "key:" or "full:" and the index string
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fullParam");
        QTest::addColumn<int>("urlIndex");
        QTest::newRow("IAT English has no variant") << "key:1-英语"
                                                    << "英语"
                                                    << "en_us" << 0;
        QTest::newRow("IAT Mandarin keeps the trailing comma") << "key:1-中文简体,XF普通话"
                                                               << "中文简体,XF普通话"
                                                               << "zh_cn,mandarin," << 0;
        QTest::newRow("IAT Taiwanese") << "full:1-zh_cn,taiwanese,zh-hk,"
                                       << "中文繁体,XF台湾话"
                                       << "zh_cn,taiwanese,zh-hk," << 0;
        // A row can select another of its engine's URLs. This one has index 1, unlike the other
        // rows listed here.
        QTest::newRow("IAT minority language on the second URL") << "key:1-俄语,XF俄语"
                                                                 << "俄语,XF俄语"
                                                                 << "ru-ru" << 1;
        // Same key as the dictation row for Mandarin, but the param is a scene name. Only the type
        // number in the index keeps the two apart.
        QTest::newRow("AIUI scene") << "key:0-中文简体,XF普通话"
                                    << "中文简体,XF普通话"
                                    << "main" << 0;
        QTest::newRow("Google speech Bahrain, the later row") << "key:2-阿拉伯语,阿拉伯语-巴林"
                                                              << "阿拉伯语,阿拉伯语-巴林"
                                                              << "ar-BH" << 0;
        // An earlier row has the param ar-XA as well, and the full param index returns the later
        // one.
        QTest::newRow("Google speech ar-XA, the later row") << "full:2-ar-XA"
                                                            << "阿拉伯语,阿拉伯语"
                                                            << "ar-XA" << 0;
        QTest::newRow("Swahili with sv-") << "key:2-斯瓦希里语,斯瓦希里语-肯尼亚"
                                          << "斯瓦希里语,斯瓦希里语-肯尼亚"
                                          << "sv-KE" << 0;
        QTest::newRow("OCR Vietnamese carries RUS") << "key:5-越南语"
                                                    << "越南语"
                                                    << "RUS" << 0;
        // Two speech output rows share the param en-US under different keys. The full param finds
        // the later one, 英语-美国, while the key 英语 in the next entry still finds its own row.
        QTest::newRow("TTS en-US, the later row") << "full:6-en-US"
                                                  << "英语-美国"
                                                  << "en-US" << 0;
        QTest::newRow("TTS English key") << "key:6-英语"
                                         << "英语"
                                         << "en-US" << 0;
        QTest::newRow("Baidu Brazilian") << "key:4-巴西语"
                                         << "巴西语"
                                         << "pt_BR" << 0;
        QTest::newRow("Google translation Chinese") << "full:7-zh-TW"
                                                    << "中文繁体"
                                                    << "zh-TW" << 0;
    }
    void edgeRows()
    {
        QFETCH(QString, index);
        QFETCH(QString, key);
        QFETCH(QString, fullParam);
        QFETCH(int, urlIndex);
        // The prefix is cut off before the lookup: four characters for "key:" and five for
        // "full:".
        const Row* row = index.startsWith("key:") ? byKey(index.mid(4)) : byFullParam(index.mid(5));
        QVERIFY(row);
        QCOMPARE(row->key(), key);
        QCOMPARE(row->fullParam(), fullParam);
        QCOMPARE(row->urlIndex, urlIndex);
        // Closes the circle: the index string rebuilt from the row's type and key must lead to
        // this same row, also when it was found by full param.
        QCOMPARE(byKey(Languages::languageKey(row->type, key)), row);
    }

    // The full param is the language, a comma and the accent. The accent itself ends in a comma,
    // so splitting yields a third, empty part. Code that reads the parts by position depends on
    // that comma.
    void accentSplitsIntoThreeParts()
    {
        const QStringList parts = byKey("1-中文简体,XF普通话")->fullParam().split(',');
        QCOMPARE(parts, (QStringList{"zh_cn", "mandarin", ""}));
        QCOMPARE(byKey("1-中文简体,XF普通话")->accent, QStringLiteral("mandarin,"));
    }

    void laterDuplicateReplacesTheEarlier()
    {
        // Khmer appears twice in the Baidu group; the second one, after Tatar, stays.
        const Row* tatar = byKey("4-鞑靼语");
        const Row* khmer = byKey("4-高棉语");
        // Consecutive ids prove that the indexed row is the second Khmer row, the one directly
        // after Tatar.
        QCOMPARE(khmer->id, tatar->id + 1);
        QCOMPARE(byFullParam("4-hkm"), khmer);
        // The replaced row is still in the full list, so both are counted here although each index
        // returns just one.
        int khmerRows = 0;
        for (const Row* row : table->allRows())
            khmerRows +=
                (row->type == Engines::BAIDU_TRANS && row->group == QStringLiteral("高棉语")) ? 1 : 0;
        QCOMPARE(khmerRows, 2);
    }

    // A display text comes from the loaded UI texts when the row's text key is present there, and
    // otherwise from the row's own default, which may differ from its group.
    void displayTexts_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("desc");
        QTest::newRow("UI text of the key") << "0-中文简体,XF普通话"
                                            << "Mandarin";
        QTest::newRow("IAT shares the UI key") << "1-中文简体,XF普通话"
                                               << "Mandarin";
        QTest::newRow("i18n_ key") << "3-英语"
                                   << "English";
        QTest::newRow("missing i18n_es keeps the stored default") << "3-西班牙语"
                                                                  << "西珲牙语";
        QTest::newRow("default differs from the group") << "3-中文简体"
                                                        << "中文";
        QTest::newRow("full-width plus in the default") << "1-中文简体,普通话+广东话"
                                                        << "普通话＋广东话";
        // The region after the dash of the variant moves into brackets: 英语-美国 becomes 英语(美国).
        QTest::newRow("Google speech region") << "2-英语,英语-美国"
                                              << "英语(美国)";
        QTest::newRow("Google speech variant is the group") << "2-韩语,韩语"
                                                            << "韩语";
        // The text is formed from the variant 法语-加拿大, not from the group 加拿大法语.
        QTest::newRow("Google speech exception") << "2-加拿大法语,法语-加拿大"
                                                 << "法语(加拿大)";
        QTest::newRow("Google speech other variant") << "2-中文简体,中文普通话-中国简体"
                                                     << "中文简体";
        QTest::newRow("TTS traditional Chinese") << "6-中文繁体"
                                                 << "中文台湾";
        QTest::newRow("OCR auto") << "5-自动"
                                  << "自动(中英日韩)";
        // The text comes from the UI key i18n_af-ZA, the only Afrikaans entry loaded in
        // initTestCase.
        QTest::newRow("Google translation af key") << "7-南非荷兰语"
                                                   << "Afrikaans";
        QTest::newRow("Google translation traditional") << "7-中文繁体"
                                                        << "繁体中文";
        QTest::newRow("Baidu Malay") << "4-马来西亚语"
                                     << "马来语";
    }
    void displayTexts()
    {
        QFETCH(QString, index);
        QFETCH(QString, desc);
        // Stops the row here when the index is unknown, before the pointer is dereferenced.
        QVERIFY(byKey(index));
        QCOMPARE(byKey(index)->desc, desc);
    }

    // Shows that texts are fixed at construction. Translator and UI texts are in place while the
    // second table is built and are taken away before it is checked, so the new texts can only
    // come from the time of building.
    void textsAreTakenWhenTheTableIsBuilt()
    {
        QTranslator english;
        // The compiled translation is found through an environment variable, and without a
        // loadable file the test fails here.
        QVERIFY(english.load(QString::fromLocal8Bit(qgetenv("CORVANE_ENGINES_QM"))));
        QCoreApplication::installTranslator(&english);
        loadUiTexts(R"({"mandarin": "Putonghua"})");
        const Languages later;
        QCoreApplication::removeTranslator(&english);
        // Replaces the UI texts with an empty set, so that "Putonghua" does not reach tables built
        // later.
        loadUiTexts("{}");

        // The first Google speech row takes the Qt translation of context Languages.
        const Row* first = later.allRows().at(23 + 49 + 47 + 209 + 58 + 8);
        // The position sums the rows of the six types that come first in the list: 394, counted
        // from zero. It has to change whenever one of those types gains or loses a row.
        QCOMPARE(first->fullParam(), QStringLiteral("ar-XA"));
        QCOMPARE(first->desc, QStringLiteral("Arabic"));
        QCOMPARE(later.paramsByKey.value("0-中文简体,XF普通话")->desc, QStringLiteral("Putonghua"));
        // The table built first keeps its texts.
        QCOMPARE(byKey("0-中文简体,XF普通话")->desc, QStringLiteral("Mandarin"));
    }

    // Shows how a key text is taken apart: outer spaces are trimmed, the part before the first
    // comma is the group, the second is the engine name, and a third part is ignored. "  甲,乙,丙  "
    // therefore ends up under the key "甲,乙".
    void keyTextSplitting()
    {
        Languages extra;
        // The table is already filled at this point, so the counter is set back to get predictable
        // ids. It is raised before use: the first row added gets 1, and two rows leave it at 2.
        extra.nextId = 0;
        extra.addLanguage(Engines::AIUI, QStringLiteral("  甲,乙,丙  "), "p1", "d", 0);
        extra.addLanguage(Engines::AIUI, QStringLiteral("丁,"), "p2", "d", 1);
        const Row* three = extra.paramsByKey.value("0-甲,乙");
        QVERIFY(three);
        QCOMPARE(three->group, QStringLiteral("甲"));
        QCOMPARE(three->engineName, QStringLiteral("乙"));
        QCOMPARE(three->id, 1);
        // An empty variant leaves the key as the group alone.
        QCOMPARE(extra.paramsByKey.value("0-丁")->fullParam(), QStringLiteral("p2"));
        QCOMPARE(extra.nextId, 2);
    }

    void paramsOfTypeAndItems()
    {
        const QVector<Row*> tts = table->paramsOfType(Engines::GOOGLE_TTS);
        // One less than the 58 rows of this type, because two of them share a key and the index
        // keeps the later one.
        QCOMPARE(tts.size(), 57);
        for (int i = 1; i < tts.size(); ++i)
            QVERIFY(tts.at(i - 1)->id < tts.at(i)->id);
        QCOMPARE(tts.first()->fullParam(), QStringLiteral("ar-XA"));

        // Named rows: absent ones skipped, the type not compared, sorted by type and id.
        const QVector<Row*> picked =
            table->paramsOfType(Engines::AIUI, {"4-英语", "nothing", "1-英语", "4-中文简体"});
        QStringList texts;
        QVariantList values;
        Languages::paramItems(picked, texts, values);
        // Type 1 comes before type 4, and within type 4 the Chinese row has the lower id, so the
        // result does not follow the order of the request.
        QCOMPARE(values, (QVariantList{"en_us", "zh", "en"}));
        // The last text is "English" because that row has the UI key i18n_en. The dictation row
        // for the same language keeps its default 英语.
        QCOMPARE(texts, (QStringList{"英语", "中文简体", "English"}));
        QCOMPARE(table->paramByKey("4-中文简体"), picked.at(1));
        // Without the type number in front, the string is no valid index and finds nothing,
        // although the group exists under several types.
        QVERIFY(!table->paramByKey("中文简体"));
    }
};

CORVANE_TEST_MAIN(TestLanguageTable)
#include "tst_languagetable.moc"
