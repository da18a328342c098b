/*
 * Pins down the settings records: which members each class writes to JSON, their defaults, and how
 * loading, copying and writing by name treat them, along with the helpers that split speech
 * language, size and colour texts. Most tests come in pairs: a slot ending in _data fills a table
 * of rows, and Qt Test then runs the slot of the same name once per row. Rows name a record class
 * as text, make() builds a new object from it, and jsonOf() reads that object back through its own
 * JSON output. No record is shared between rows or tests, so they can run in any order.
 */
#include "TestMain.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// The 39 members expected in every record class; the longer lists are added to this one. Order is
// free because memberSet() sorts both sides, but a name listed twice would fail, since JSON keys
// are unique. The extra "entityType" key is left out here because it is in the JSON without being
// counted among the table's fields.
const QStringList kBaseMembers = {"key",
                                  "deviceName",
                                  "serialNumber",
                                  "mKey_functions",
                                  "mKey_functionIndex",
                                  "mKey_function",
                                  "asr_languageAndAccent",
                                  "asr_typingOutputMode",
                                  "asr_enablePtt",
                                  "asr_enableWpgs",
                                  "getword_enable",
                                  "getword_tranFromLanguage",
                                  "getword_tranToLanguage",
                                  "snapshot_ocrLanguage",
                                  "snapshot_tranFromLanguage",
                                  "snapshot_tranToLanguage",
                                  "snapshot_shortcut",
                                  "translation_fromLanguage",
                                  "translation_toLanguage",
                                  "translation_dialogMode",
                                  "translation_fontSize",
                                  "record_enableMicTray",
                                  "search_engine",
                                  "shortcut_typing",
                                  "shortcut_translation",
                                  "shortcut_search",
                                  "isWin11",
                                  "mKeyLong_function",
                                  "mKeyShort_function",
                                  "chat_enable",
                                  "double_subtitle_ui_identify_disable",
                                  "double_subtitle_ui_disable",
                                  "double_subtitle_ui_trans_disable",
                                  "double_subtitle_ui_fontSize",
                                  "double_subtitle_ui_speaker_fontColor",
                                  "double_subtitle_ui_record_fontColor",
                                  "double_subtitle_ui_bakColor",
                                  "double_subtitle_identifyLanguage",
                                  "double_subtitle_transLanguage"};

// Added to the base list for the mouse record, which gives 39 + 13 = 52 fields.
const QStringList kMouseMembers = {
    "slider_value",       "key_MidMouse_LongPress",  "mKey_searchEngine",   "mKey_url",
    "mKey_shortcut_key",  "mKey_shortcut_modifiers", "mKey_shortcut_Str",   "mTab_info",
    "custom_key",         "trKeyLong_function",      "trKeyShort_function", "aiKeyLong_function",
    "aiKeyShort_function"};

// Expected in the pointer record's JSON only. PodMouseSetting has at least subtitle_ui_fontSize as
// a C++ member too, but its table leaves it out, so this list must not be added to the podmouse
// row.
const QStringList kSubtitleMembers = {"subtitle_ui_disable",
                                      "subtitle_ui_identify_disable",
                                      "subtitle_identifyLanguage",
                                      "subtitle_transLanguage",
                                      "subtitle_ui_fontSize",
                                      "subtitle_ui_identify_fontColor",
                                      "subtitle_ui_translate_fontColor",
                                      "subtitle_ui_bakColor",
                                      "asr_identifyLanguage"};

// Shared by the pointer and podmouse rows: 39 + 9 + 5 = 53 fields for the pointer, 39 + 5 + 7 = 51
// for the podmouse.
const QStringList kOverlayMembers = {"mKey_cursorColor", "mKey_cursorRadius", "mKey_spotLightRadius",
                                     "mKey_magnifierSize", "mKey_magnifierRatio"};

const QStringList kPodMembers = {"m_enableScale",     "m_enableEdgeScroll", "m_enableSmoothScroll",
                                 "m_fingerLeftSwing", "m_fingerRightSwing", "m_gptMode",
                                 "m_hiddenMenu"};

// Maps the "cls" column to a new record with its default values, owned by the caller. The result
// is held as a BaseSetting, so what the tests read through it has to come from the real class by
// virtual calls.
std::unique_ptr<BaseSetting> make(const QString& cls)
{
    if (cls == "mouse")
        return std::make_unique<MouseSetting>();
    if (cls == "pointer")
        return std::make_unique<PointerSetting>();
    if (cls == "podmouse")
        return std::make_unique<PodMouseSetting>();
    // Any other name ends here, so a misspelt class in a row tests the base record instead of
    // stopping with an error.
    return std::make_unique<BaseSetting>();
}

// Goes through the serialised text rather than the members, so the tests see exactly what would be
// stored. Text that does not parse gives an empty object, which then fails the key comparison in
// memberSet().
QJsonObject jsonOf(const DataCore& record)
{
    return QJsonDocument::fromJson(record.toJson(true)).object();
}

// Takes the list by value, so sorting leaves the caller's list as it was.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Needs no setup or cleanup slots, as each test makes its own records on the spot.
class TestSettingRecords : public QObject
{
    Q_OBJECT

private slots:
    // Column names and types must match the QFETCH lines in memberSet(); a mismatch only shows
    // when the test runs.
    void memberSet_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("table");
        // The kind is separate from the table name: the mouse, pointer and podmouse rows all
        // expect the same table name, but the pointer is kind 0 and the other two are kind 1.
        QTest::addColumn<int>("kind");
        QTest::newRow("base") << "base" << kBaseMembers << "BaseSetting" << 2;
        QTest::newRow("mouse") << "mouse" << kBaseMembers + kMouseMembers << "LasserControlSetting" << 1;
        QTest::newRow("pointer") << "pointer" << kBaseMembers + kSubtitleMembers + kOverlayMembers
                                 << "LasserControlSetting" << 0;
        // A pointer by class, a mouse by kind, and without the subtitle members.
        QTest::newRow("podmouse") << "podmouse" << kBaseMembers + kOverlayMembers + kPodMembers
                                  << "LasserControlSetting" << 1;
    }
    // Compares the exact set of members in both directions: a field added to a class without being
    // added to the lists above fails just as a removed one does.
    void memberSet()
    {
        QFETCH(QString, cls);
        QFETCH(QStringList, members);
        QFETCH(QString, table);
        QFETCH(int, kind);

        const auto record = make(cls);
        // QJsonObject keeps its keys sorted, so writing this parsed copy out again gives the
        // reference text for the last check, which a record writing in another order or with
        // spaces would not match.
        const QJsonObject json = jsonOf(*record);
        QCOMPARE(sorted(json.keys()), sorted(members + QStringList{"entityType"}));
        // The same value is expected for all four classes, so the JSON does not tell which class
        // wrote it.
        QCOMPARE(json.value("entityType").toString(), QString("DataCore"));
        QCOMPARE(record->metaClass()->className(), table);
        // Counts the table itself, without "entityType": for the base record, 39 fields here
        // against 40 JSON keys above.
        QCOMPARE(record->metaClass()->fields().size(), members.size());
        QCOMPARE(record->settingKind(), kind);
        // Compact, members in name order.
        QCOMPARE(record->toJson(true), QJsonDocument(json).toJson(QJsonDocument::Compact));
    }

    // Expected values are QJsonValue so that the type counts too: the number -1 does not equal the
    // text "-1". Several rows name a member again for a derived class because that class replaces
    // the base default.
    void defaults_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("base deviceName") << "base"
                                         << "deviceName" << QJsonValue("unknown");
        QTest::newRow("base serialNumber") << "base"
                                           << "serialNumber" << QJsonValue("sn");
        QTest::newRow("base asr") << "base"
                                  << "asr_languageAndAccent" << QJsonValue("main");
        // An empty string is not the same as a missing key, which reads as undefined, so this row
        // also shows that an unset key is still written.
        QTest::newRow("base key empty") << "base"
                                        << "key" << QJsonValue("");
        QTest::newRow("base mKey_functionIndex") << "base"
                                                 << "mKey_functionIndex" << QJsonValue(-1);
        QTest::newRow("base ptt") << "base"
                                  << "asr_enablePtt" << QJsonValue(true);
        QTest::newRow("base getword off") << "base"
                                          << "getword_enable" << QJsonValue(false);
        QTest::newRow("base snapshot shortcut") << "base"
                                                << "snapshot_shortcut" << QJsonValue("Ctrl+Q");
        QTest::newRow("base font") << "base"
                                   << "translation_fontSize" << QJsonValue(9);
        QTest::newRow("base mic tray") << "base"
                                       << "record_enableMicTray" << QJsonValue(true);
        // The expected text comes from the same function the code offers, so this row checks that
        // the default uses it, not what the text is.
        QTest::newRow("base search") << "base"
                                     << "search_engine" << QJsonValue(BaseSetting::defaultSearchPrefix());
        QTest::newRow("base search shortcut") << "base"
                                              << "shortcut_search" << QJsonValue("F11");
        QTest::newRow("base double font") << "base"
                                          << "double_subtitle_ui_fontSize" << QJsonValue(18);
        QTest::newRow("base speaker colour")
            << "base"
            << "double_subtitle_ui_speaker_fontColor" << QJsonValue("#EF9612");
        QTest::newRow("mouse deviceName") << "mouse"
                                          << "deviceName" << QJsonValue("mouse");
        QTest::newRow("mouse functions") << "mouse"
                                         << "mKey_functions" << QJsonValue("7,8,16;11");
        // The base record starts at -1, the mouse at 0.
        QTest::newRow("mouse index") << "mouse"
                                     << "mKey_functionIndex" << QJsonValue(0);
        QTest::newRow("mouse slider") << "mouse"
                                      << "slider_value" << QJsonValue(0);
        QTest::newRow("mouse search host")
            << "mouse"
            << "mKey_searchEngine" << QJsonValue(BaseSetting::defaultSearchHost());
        // The value is a string that happens to hold array text, not a JSON array, so QJsonArray
        // would not match here.
        QTest::newRow("mouse custom keys") << "mouse"
                                           << "custom_key" << QJsonValue("[0,0,0,0,0,0]");
        QTest::newRow("mouse ai long") << "mouse"
                                       << "aiKeyLong_function" << QJsonValue(23);
        QTest::newRow("mouse tr short") << "mouse"
                                        << "trKeyShort_function" << QJsonValue(9);
        QTest::newRow("pointer deviceName") << "pointer"
                                            << "deviceName" << QJsonValue("pointer");
        QTest::newRow("pointer functions") << "pointer"
                                           << "mKey_functions" << QJsonValue("3,2,0,1");
        QTest::newRow("pointer subtitle lang") << "pointer"
                                               << "subtitle_identifyLanguage" << QJsonValue("cn");
        QTest::newRow("pointer subtitle font") << "pointer"
                                               << "subtitle_ui_fontSize" << QJsonValue(24);
        QTest::newRow("pointer magnifier") << "pointer"
                                           << "mKey_magnifierSize" << QJsonValue("600*400");
        QTest::newRow("pointer ratio") << "pointer"
                                       << "mKey_magnifierRatio" << QJsonValue(2.0);
        QTest::newRow("pointer spotlight") << "pointer"
                                           << "mKey_spotLightRadius" << QJsonValue(100);
        QTest::newRow("pod deviceName") << "podmouse"
                                        << "deviceName" << QJsonValue("podmouse");
        QTest::newRow("pod functions") << "podmouse"
                                       << "mKey_functions" << QJsonValue("-1,4");
        // Like the base default of -1, and unlike the mouse row's 0, although both records are of
        // kind 1.
        QTest::newRow("pod index") << "podmouse"
                                   << "mKey_functionIndex" << QJsonValue(-1);
        QTest::newRow("pod function") << "podmouse"
                                      << "mKey_function" << QJsonValue(-1);
        QTest::newRow("pod cursor") << "podmouse"
                                    << "mKey_cursorRadius" << QJsonValue(25);
        QTest::newRow("pod gpt") << "podmouse"
                                 << "m_gptMode" << QJsonValue(true);
        QTest::newRow("pod swing") << "podmouse"
                                   << "m_fingerRightSwing" << QJsonValue(1);
        QTest::newRow("pod hidden menu") << "podmouse"
                                         << "m_hiddenMenu" << QJsonValue("");
    }
    // Builds a fresh record for each row, so no row can see a value another one changed. A
    // misspelt member reads as undefined and fails.
    void defaults()
    {
        QFETCH(QString, cls);
        QFETCH(QString, member);
        QFETCH(QJsonValue, expected);
        QCOMPARE(jsonOf(*make(cls)).value(member), expected);
    }

    // A name outside the class's table is skipped on loading, even when the C++ object has a
    // member of that name.
    void podMouseSubtitlesStayOutOfJson()
    {
        PodMouseSetting record;
        record.fromJson(QJsonObject{{"subtitle_ui_fontSize", 40}, {"m_fingerLeftSwing", 3}});
        // Still the default that the pointer font row expects, not the 40 from the input.
        QCOMPARE(record.subtitle_ui_fontSize, 24);
        // Shows that loading did take place, so the unchanged font size above is not just the
        // result of nothing being read.
        QCOMPARE(record.m_fingerLeftSwing, 3);
        QVERIFY(!record.hasField("subtitle_ui_fontSize"));
    }

    void fromJsonConstructorAndClone()
    {
        // Only two members are given; the rest must keep their defaults, which the serial number
        // "sn" below stands for.
        const BaseSetting fromObject(QJsonObject{{"deviceName", "pointer"}, {"translation_fontSize", 12}});
        QCOMPARE(fromObject.deviceName, QString("pointer"));
        QCOMPARE(fromObject.translation_fontSize, 12);
        QCOMPARE(fromObject.serialNumber, QString("sn"));
        // Building from JSON marks the record as loaded, whereas the clone further down starts as
        // new.
        QCOMPARE(fromObject.state(), int(DataCore::StateLoaded));

        PodMouseSetting original;
        original.key = "k";
        original.subtitle_ui_fontSize = 30; // outside the table, copied all the same
        original.m_hiddenMenu = "menu";
        int calls = 0;
        original.addListener([&calls](const QString&, const QVariant&, const QVariant&) { ++calls; });
        // The default is true, so this is a real change and must reach the listener exactly once.
        original.setValue("m_gptMode", QVariant(false));
        QCOMPARE(calls, 1);

        // clone() hands over a raw pointer that the caller must delete, hence the unique_ptr
        // around it.
        std::unique_ptr<DataCore> copy(original.clone());
        // A copy made as one of the base classes would give null here. The pointer is only a view;
        // copy still owns the object.
        auto* pod = dynamic_cast<PodMouseSetting*>(copy.get());
        QVERIFY(pod);
        // Covers the members in the table, including the changed m_gptMode and the menu text. The
        // subtitle size does not appear in this JSON, so it needs its own check on the next line.
        QCOMPARE(pod->toJson(true), original.toJson(true));
        QCOMPARE(pod->subtitle_ui_fontSize, 30);
        QCOMPARE(pod->state(), int(DataCore::StateNew));
        // The copy holds false, so setting true is a change; a listener carried over from the
        // original would raise calls to 2.
        pod->setValue("m_gptMode", QVariant(true));
        QCOMPARE(calls, 1); // the copy has no listeners
    }

    // The key can be set directly in C++, but both ways of writing by name must leave it alone,
    // whatever the letter case.
    void keyIsNotWritableByName()
    {
        MouseSetting record;
        record.key = "1-2-Mouse-Maker";
        int calls = 0;
        record.addListener([&calls](const QString&, const QVariant&, const QVariant&) { ++calls; });

        // Mixes two spellings of the key with one ordinary member, to show that refusing the key
        // does not stop the rest from being applied.
        const QString missing =
            record.applyValues({{"key", "../../outside"}, {"KEY", "x"}, {"mKey_url", "u"}});
        // The refused key is not reported back: the result is empty as if every name had been
        // dealt with.
        QVERIFY(missing.isEmpty());
        record.setValue("Key", QStringLiteral("y"));
        QCOMPARE(record.key, QString("1-2-Mouse-Maker"));
        QCOMPARE(record.mKey_url, QString("u"));
        // Three names went through applyValues() and one through setValue(), yet only mKey_url
        // notified; a refused write stays silent.
        QCOMPARE(calls, 1);
    }

    // The text holds up to three parts split by commas: language, accent and result language.
    // Parts that are not there read as empty strings.
    void speechLanguageParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("result");
        QTest::newRow("language and accent") << "zh_cn,mandarin"
                                             << "zh_cn"
                                             << "mandarin"
                                             << "";
        QTest::newRow("with result language") << "zh_cn,mandarin,zh-hk"
                                              << "zh_cn"
                                              << "mandarin"
                                              << "zh-hk";
        QTest::newRow("language only") << "en_us"
                                       << "en_us"
                                       << ""
                                       << "";
        // The last comma makes a fourth, empty part, which must not disturb the first three.
        QTest::newRow("trailing comma") << "zh_cn,taiwanese,zh-hk,"
                                        << "zh_cn"
                                        << "taiwanese"
                                        << "zh-hk";
        // Empty parts have to keep their place; a split that dropped them would return "zh-hk" as
        // the accent.
        QTest::newRow("empty accent kept") << "zh_cn,,zh-hk"
                                           << "zh_cn"
                                           << ""
                                           << "zh-hk";
        // This is the base record's default value; with no comma in it, the whole text comes back
        // as the language.
        QTest::newRow("default scene") << "main"
                                       << "main"
                                       << ""
                                       << "";
    }
    // Sets the one stored text and reads all three parts from it. QTEST takes the expected value
    // from the column named in its second argument.
    void speechLanguageParts()
    {
        QFETCH(QString, text);
        BaseSetting record;
        record.asr_languageAndAccent = text;
        QTEST(record.asrLanguage(), "language");
        QTEST(record.asrAccent(), "accent");
        QTEST(record.asrResultLanguage(), "result");
    }

    // Exactly two parts, split by a star or a comma, make a size. Any other shape gives QSize(0,
    // 0), which differs from a default-built QSize of -1 by -1.
    void sizeString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("star") << "600*400" << QSize(600, 400);
        QTest::newRow("comma") << "400,266" << QSize(400, 266);
        QTest::newRow("x is no separator") << "600x400" << QSize(0, 0);
        QTest::newRow("three parts") << "1*2*3" << QSize(0, 0);
        // A part that is not a number turns into 0 on its own, and the other part is kept, so the
        // result is 0 by 400 rather than 0 by 0.
        QTest::newRow("not a number") << "abc*400" << QSize(0, 400);
        QTest::newRow("empty") << "" << QSize(0, 0);
    }
    void sizeString()
    {
        QFETCH(QString, text);
        QTEST(parseSizeString(text), "size");
    }

    void colours()
    {
        QCOMPARE(colorFromString("#FF0000"), QColor(255, 0, 0));
        // Colour names are not looked up: "red" gives black, while QColor("red") would give 255,
        // 0, 0.
        QCOMPARE(colorFromString("red"), QColor(0, 0, 0));
        // For empty text only the opacity is fixed by this test: the colour must not come out
        // transparent.
        QCOMPARE(colorFromString("").alpha(), 255);
    }
};

CORVANE_TEST_MAIN(TestSettingRecords)
#include "tst_settingrecords.moc"
