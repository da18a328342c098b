/*
 * Checks how language settings are read from an edition's JSON file, looked up, and switched
 * between engines and categories. The engine table is built once from written application ids, and
 * one language object on top of it is shared by the tests, so what a load leaves behind carries
 * over to the next test. Those that depend on particular settings therefore load an edition
 * themselves first. Expected warnings are counted in the collected log, which is emptied just
 * before the step under test.
 */
#include "EngineTestUtil.h"
#include "TestMain.h"

#include "config/RunEnv.h"
#include "config/language/Languages.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace EngineTest;
using Setting = Languages::LanguageSetting;

class TestLanguageSettings : public QObject
{
    Q_OBJECT

private:
    // Declaration order matters: members are destroyed in reverse, so the settings go before the
    // engines they point to, and the engines before the application.
    std::unique_ptr<App> app;
    std::unique_ptr<Engines> engines;
    std::unique_ptr<Languages> languages;

    // Loads the fixture file as the settings of the edition.
    void load(const QString& edition)
    {
        // The edition is static and names the JSON file under config/language, so it has to be set
        // before the reload. "main", for example, selects main.json.
        RunEnv::edition = edition;
        languages->reloadSettings();
    }

    // An index is the category number, a dash and the full param, as in "0-en_us". An unknown
    // index gives null, so tests that dereference the result rely on the entry being stored.
    Setting* byFull(const QString& index) const { return languages->settingsByFullParam.value(index); }

private slots:
    void initTestCase()
    {
        installLogCollector();
        app = std::make_unique<App>();
        // The built-in engines under the deployment's application ids.
        app->writeSettings({{"Engine/XfAppIdB", "b2b2b2b2"},
                            {"Engine/XfAppIdC", "c3c3c3c3"},
                            {"Engine/AiuiV1AppId", "a1a1a1a1"},
                            {"Engine/BaiduTransAppId", "20240000000000001"},
                            {"Engine/BaiduOcrAppId", "12345678"}});
        // QFile::copy returns false when the target already exists, so this also requires a fresh
        // application directory.
        for (const char* name : {"example", "main", "aiui", "broken"})
            QVERIFY(QFile::copy(fixture(QString::fromLatin1(name) + ".json"),
                                app->dir.filePath(QStringLiteral("/config/language/%1.json").arg(name))));
        // Built after the ids are written, since the engine map is later looked up by keys that
        // contain them, such as "b2b2b2b2,XF_ASR".
        engines = std::make_unique<Engines>();
        languages = std::make_unique<Languages>(engines.get());
    }
    void cleanupTestCase()
    {
        // Torn down in reverse order of creation, because the settings refer to objects held by
        // the engine map.
        languages.reset();
        engines.reset();
        app.reset();
        RunEnv::edition.clear();
    }

    void singleEntry()
    {
        // The spy has to exist before the load: the signal is counted right after the call, with
        // no event loop in between.
        QSignalSpy finished(languages.get(), &Languages::initialize_finished);
        load("example");
        QCOMPARE(finished.count(), 1);
        QCOMPARE(languages->settingsByFullParam.keys(), QStringList{"0-zh_cn,mandarin,"});
        QCOMPARE(languages->settingsByKey.keys(), QStringList{"0-中文简体,XF普通话"});
        const Setting* s = byFull("0-zh_cn,mandarin,");
        QCOMPARE(s->id, 0);
        QCOMPARE(s->area, 1);
        QCOMPARE(s->category, Engines::ASR);
        QCOMPARE(s->engine, engines->engineMap.value("b2b2b2b2,XF_ASR"));
        // The two prefixes differ on purpose. A setting's index starts with its category, here 0
        // for ASR, while a table row's index starts with its engine type, here 1 for XF_ASR.
        QCOMPARE(s->param, languages->paramByKey("1-中文简体,XF普通话"));
        // What the speech engine is built from: the engine's URL chosen by the row.
        QCOMPARE(s->engine->getUrl(s->param->urlIndex),
                 engines->engineMap.value("b2b2b2b2,XF_ASR")->urls.value(0));
    }

    void droppedEntriesWarn()
    {
        // Discards what earlier steps logged, so the counts below belong to this load alone.
        takeLog();
        load("main");
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "Engine is not found: language -"), 2);
        QCOMPARE(countLines(log, "Failed to get engine: category - "), 1);
        QCOMPARE(countLines(log, "Language param is not found: language -"), 1);
        QCOMPARE(countLines(log, "paramkey"), 1);
        QVERIFY(countLines(log, "1-中文文言文") == 1);

        // Keys come back in sorted order, not in file order, so "0-en-GB" precedes "0-en_us"
        // although its entry has the higher id.
        QCOMPARE(languages->settingsByFullParam.keys(),
                 (QStringList{"0-en-GB", "0-en_us", "0-zh_cn,mandarin,", "0-zh_cn,mandarin,zh-hk", "1-en",
                              "1-kor", "1-wyw", "1-zh", "2-CHN_ENG"}));
        // Every entry that reached the engine lookup took a number, kept or not.
        QCOMPARE(byFull("0-en_us")->id, 1);
        // Ids start at 0 and reach 11 here, twelve numbers for nine stored settings. The three
        // gaps belong to entries that were numbered and then not kept, so an id must not be used
        // as a position in a list.
        QCOMPARE(byFull("0-en-GB")->id, 6);
        QCOMPARE(byFull("2-CHN_ENG")->id, 11);
        // Both indexes hold the same object, so a setting found by key can be compared by pointer
        // with one found by full param.
        QCOMPARE(languages->settingsByKey.value("0-英语"), byFull("0-en_us"));
    }

    // The rows pin down the retry: when the exact param is not stored, the part after the last
    // comma is cut off and the lookup is repeated once.
    void settingByParam_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("fullParam");
        QTest::addColumn<QString>("found"); // index of the setting found, empty for none
        QTest::newRow("stored as configured") << int(Engines::ASR) << "zh_cn,mandarin,"
                                              << "0-zh_cn,mandarin,";
        QTest::newRow("traditional") << int(Engines::ASR) << "zh_cn,mandarin,zh-hk"
                                     << "0-zh_cn,mandarin,zh-hk";
        // "en_us,en" is not stored. Cutting at the last comma leaves "en_us", which is.
        QTest::newRow("one part more") << int(Engines::ASR) << "en_us,en"
                                       << "0-en_us";
        // Cutting ",x" from "zh_cn,mandarin,,x" leaves "zh_cn,mandarin,". The trailing comma
        // belongs to the stored param and must survive the cut.
        QTest::newRow("result language after the empty part") << int(Engines::ASR) << "zh_cn,mandarin,,x"
                                                              << "0-zh_cn,mandarin,";
        QTest::newRow("no comma, no retry") << int(Engines::ASR) << "fr_fr"
                                            << "";
        // The category is part of the index, so "en_us" stored under 0 is not found under TRANS,
        // which looks for "1-en_us".
        QTest::newRow("other category") << int(Engines::TRANS) << "en_us"
                                        << "";
        QTest::newRow("translation") << int(Engines::TRANS) << "kor"
                                     << "1-kor";
        // One cut gives "en_us,a", which is not stored either, and no second cut follows.
        QTest::newRow("two parts more") << int(Engines::ASR) << "en_us,a,b"
                                        << "";
    }
    void settingByParam()
    {
        QFETCH(int, category);
        QFETCH(QString, fullParam);
        QFETCH(QString, found);
        load("main");
        Setting* s = languages->settingByParam(Engines::EngineCatetory(category), fullParam);
        QCOMPARE(s, found.isEmpty() ? nullptr : byFull(found));
    }

    // The same retry applies to a scene name: "main,x" becomes "main". The setting found belongs
    // to the ASR category although its engine is of type AIUI.
    void settingByParamFallsBackToTheScene()
    {
        load("aiui");
        // Checked first, so that the comparison below cannot succeed with null on both sides.
        QVERIFY(byFull("0-main"));
        QCOMPARE(languages->settingByParam(Engines::ASR, "main,x"), byFull("0-main"));
        QCOMPARE(languages->settingByParam(Engines::ASR, "main,x")->engine->type, Engines::AIUI);
    }

    // These switches go from one engine type to another through the built-in table, so no edition
    // needs to be loaded. In rows with a target the warning column stays empty and is not read.
    void switchLanguageParam_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("fullParam");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("target"); // full param, empty for none
        QTest::addColumn<QString>("warning");
        QTest::newRow("Baidu Korean to speech output")
            << int(Engines::BAIDU_TRANS) << "kor" << int(Engines::GOOGLE_TTS) << "ko-KR"
            << "";
        QTest::newRow("classical Chinese has no speech output")
            << int(Engines::BAIDU_TRANS) << "wyw" << int(Engines::GOOGLE_TTS) << ""
            << "No matched language param between [";
        // With no speech output row for the exact key, the group 英语 is tried, and the row under
        // that key has the param en-US.
        QTest::newRow("British English falls back to the group")
            << int(Engines::GOOGLE_ASR) << "en-GB" << int(Engines::GOOGLE_TTS) << "en-US"
            << "";
        // The key "中文简体,XF普通话" has no Baidu row, but its group 中文简体 does, with the param "zh".
        QTest::newRow("dictation variant to Baidu by group")
            << int(Engines::XF_ASR) << "zh_cn,mandarin," << int(Engines::BAIDU_TRANS) << "zh"
            << "";
        // Both engine types have a row with the key "中文简体,XF普通话", so the full key matches and the
        // group is not needed.
        QTest::newRow("AIUI scene to dictation by key")
            << int(Engines::AIUI) << "main" << int(Engines::XF_ASR) << "zh_cn,mandarin,"
            << "";
        QTest::newRow("unknown code") << int(Engines::BAIDU_TRANS) << "xx" << int(Engines::GOOGLE_TTS) << ""
                                      << "The language param is not found:";
        // "kor" is a Baidu code. The source type is part of the lookup, so it is unknown under
        // GOOGLE_TRANS and the switch stops before a target is sought.
        QTest::newRow("wrong type for the code")
            << int(Engines::GOOGLE_TRANS) << "kor" << int(Engines::GOOGLE_TTS) << ""
            << "The language param is not found:";
    }
    void switchLanguageParam()
    {
        QFETCH(int, from);
        QFETCH(QString, fullParam);
        QFETCH(int, to);
        QFETCH(QString, target);
        QFETCH(QString, warning);
        takeLog();
        const Languages::LanguageParam* row =
            languages->switchLanguageParam(Engines::EngineType(from), fullParam, Engines::EngineType(to));
        const QStringList log = takeLog();
        // A failed switch has to return null and also log its reason exactly once, which tells an
        // unknown source from a missing target.
        if (target.isEmpty()) {
            QVERIFY(!row);
            QCOMPARE(countLines(log, warning), 1);
        } else {
            QVERIFY(row);
            QCOMPARE(row->fullParam(), target);
            QCOMPARE(int(row->type), to);
            QCOMPARE(countLines(log, "Language param is switched from ["), 1);
        }
    }

    // Here the switch is between categories and considers configured settings, not the whole
    // built-in table. Source and target must both come from the loaded edition.
    void switchLanguageSetting_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("fullParam");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("target"); // index of the target setting, empty for none
        QTest::addColumn<QString>("warning");
        QTest::newRow("dictation English") << int(Engines::ASR) << "en_us" << int(Engines::TRANS) << "1-en"
                                           << "";
        QTest::newRow("Mandarin by its group")
            << int(Engines::ASR) << "zh_cn,mandarin," << int(Engines::TRANS) << "1-zh"
            << "";
        QTest::newRow("Google British English by its group")
            << int(Engines::ASR) << "en-GB" << int(Engines::TRANS) << "1-en"
            << "";
        // Two English speech settings are configured, en_us and en-GB. The one stored under the
        // plain key "0-英语" is the result.
        QTest::newRow("back to speech") << int(Engines::TRANS) << "en" << int(Engines::ASR) << "0-en_us"
                                        << "";
        // The source is configured, but no speech setting matches it. In the next row the source
        // itself is absent, which gives a different warning.
        QTest::newRow("nothing offered") << int(Engines::TRANS) << "wyw" << int(Engines::ASR) << ""
                                         << "No matched language param between [";
        QTest::newRow("not configured") << int(Engines::ASR) << "fr_fr" << int(Engines::TRANS) << ""
                                        << "The language section is not found:";
    }
    void switchLanguageSetting()
    {
        QFETCH(int, from);
        QFETCH(QString, fullParam);
        QFETCH(int, to);
        QFETCH(QString, target);
        QFETCH(QString, warning);
        load("main");
        // Emptied after the load, because loading this edition logs warnings of its own.
        takeLog();
        Setting* s = languages->switchLanguageSetting(Engines::EngineCatetory(from), fullParam,
                                                      Engines::EngineCatetory(to));
        const QStringList log = takeLog();
        if (target.isEmpty()) {
            QVERIFY(!s);
            QCOMPARE(countLines(log, warning), 1);
        } else {
            QCOMPARE(s, byFull(target));
        }
    }

    // Checks the lists offered for selection: one category's settings, turned into two parallel
    // lists in which a text and its value share a position.
    void pickers()
    {
        load("main");
        const QVector<Setting*> asr = languages->settingsOfCategory(Engines::ASR);
        QStringList texts;
        QVariantList values;
        Languages::settingItems(asr, texts, values);
        // The order follows the ids, with en_us at 1 and en-GB at 6, and not the sorted index.
        QCOMPARE(values, (QVariantList{"zh_cn,mandarin,", "en_us", "zh_cn,mandarin,zh-hk", "en-GB"}));
        QCOMPARE(texts, (QStringList{"普通话", "英语", "中文繁体", "英语(英国)"}));
        QCOMPARE(languages->settingsOfCategory(Engines::OCR).size(), 1);
        QVERIFY(languages->settingsOfCategory(Engines::TTS).isEmpty());
        // Four ASR, four TRANS and one OCR setting make nine.
        QCOMPARE(languages->settings().size(), 9);
    }

    // A reload starts from nothing: the nine settings of the first edition are gone and numbering
    // begins at 0 again, so one entry leaves the counter at 1. Setting pointers must not be kept
    // across a reload.
    void reloadRenumbersAndReplaces()
    {
        load("main");
        load("example");
        QCOMPARE(languages->settingsByFullParam.size(), 1);
        QCOMPARE(byFull("0-zh_cn,mandarin,")->id, 0);
        QCOMPARE(languages->nextId, 1);
    }

    // The signal tells the failures apart: a file that exists but holds no array still ends with
    // the signal, while a missing file or a refused edition name does not.
    void fileMissingOrInvalid_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing") << "nothing" << 0 << "Language Setting File deosn't exist:";
        QTest::newRow("not an array") << "broken" << 1 << "Language Setting File is invalid: ";
        // This path would lead back to the existing main.json, so the row shows that the name
        // itself is refused, not that the file is missing.
        QTest::newRow("edition with a path") << "../language/main" << 0 << "no plain name";
        QTest::newRow("empty edition") << "" << 0 << "no plain name";
    }
    void fileMissingOrInvalid()
    {
        QFETCH(QString, edition);
        QFETCH(int, emitted);
        QFETCH(QString, warning);
        // Fills the tables first, so that finding them empty afterwards proves a failed load also
        // drops the previous settings. The spy is created after this load and does not count its
        // signal.
        load("main");
        QSignalSpy finished(languages.get(), &Languages::initialize_finished);
        takeLog();
        load(edition);
        QCOMPARE(finished.count(), emitted);
        QCOMPARE(countLines(takeLog(), warning), 1);
        for (const auto category : {Engines::ASR, Engines::TRANS, Engines::OCR, Engines::TTS})
            QVERIFY(languages->settingsOfCategory(category).isEmpty());
        QVERIFY(!languages->settingByParam(Engines::ASR, "zh_cn,mandarin,"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
CORVANE_TEST_MAIN(TestLanguageSettings)
#include "tst_languagesettings.moc"
