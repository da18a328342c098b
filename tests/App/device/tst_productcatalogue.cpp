// The product catalogue: device.json files read by the real loader.
#include "DeviceFixture.h"
#include "LangHelper.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/UiNames.h"
#include "device/Product.h"

#include <QJsonDocument>

using namespace DeviceTest;
using TestSupport::countLines;

namespace {

// A product read from one device.json holding the text.
Product loadOne(const TestSupport::AppDirScope& appDir, const QByteArray& json, QString* folder = nullptr)
{
    // The caller owns appDir and must keep it alive as long as it uses the returned folder path.
    const QString dir = appDir.makeDir(QStringLiteral("/product"));
    TestSupport::writeFile(dir + QStringLiteral("/device.json"), json);
    if (folder)
        *folder = dir;
    // A file that fails to load yields a default Product, so a failure shows up as a mismatch with
    // the expected field rather than as an error of its own.
    return Product::load(dir).value_or(Product());
}

// Puts the compared members on one line so that a failing row shows them together. Numbers are
// printed in decimal although the JSON holds hexadecimal text: "1234" appears as 4660.
QString identificationText(const Identification& id)
{
    return QStringLiteral("%1 vid=%2 pid=%3 page=%4 model=%5 rawdata=%6 ignore=%7")
        .arg(id.isBle() ? QStringLiteral("ble") : QStringLiteral("hid"))
        .arg(id.vid)
        .arg(id.pid)
        .arg(id.usagePage)
        .arg(id.model)
        .arg(int(id.rawdata))
        .arg(int(id.ignore));
}

// The field of a product a table row asks for, as text.
QString field(const Product& p, const QString& name)
{
    // Rows name their field as a string so that one table can check members of different types. A
    // new field needs a branch here.
    const ProductInfo& i = p.info;
    if (name == "productImage")
        return i.productImage;
    if (name == "brandImage")
        return i.brandImage;
    if (name == "tabImage")
        return i.tabImage;
    if (name == "titleImage")
        return i.titleImage;
    if (name == "productTypeImage")
        return i.productTypeImage;
    if (name == "buttons")
        return i.buttons;
    if (name == "deviceCreateMode")
        return QString::number(i.deviceCreateMode);
    if (name == "inputDevice")
        return i.inputDevice;
    if (name == "keyActions")
        return QString::number(i.keyActions.size());
    // Gives the count and the first tab's name, such as "1:UI text"; the check for an empty list
    // keeps index 0 from being read when there is none.
    if (name == "tabs")
        return QString::number(i.tabs.size()) + ":" + (i.tabs.isEmpty() ? QString() : i.tabs[0].tabName);
    if (name == "setting")
        return QString::fromUtf8(QJsonDocument(i.setting).toJson(QJsonDocument::Compact));
    // Three digits in the order mKeyShortClick, showHiddenTab, useProxy, so "001" means that just
    // the last is true.
    if (name == "bools")
        return QStringLiteral("%1%2%3")
            .arg(int(i.mKeyShortClick))
            .arg(int(i.showHiddenTab))
            .arg(int(i.useProxy));
    if (name == "id0")
        return p.identifications.isEmpty() ? QStringLiteral("none")
                                           : identificationText(p.identifications[0]);
    // A misspelt field name returns this text, which matches no expected value, so the row fails
    // visibly.
    return QStringLiteral("unknown field ") + name;
}

} // namespace

// Checks how device.json becomes a Product, from whole folder trees down to single members, and
// how products are printed as Markdown. The tests share the language setting, the text tables and
// the log collector, which initTestCase() and init() prepare.
class TestProductCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Sets up two separate sources of text: ui_key and tab_device come from a language file, while
    // KEY_MANUAL_7 is put straight into uiDictionary. The file must be written before
    // loadLangJson() reads it.
    void initTestCase()
    {
        TestSupport::installLogCollector();
        TestSupport::writeFile(m_lang.filePath("/zh.json"), R"({"ui_key": "UI text", "tab_device": "设备"})");
        LangHelper::loadLangJson(m_lang.path() + QLatin1Char('/'), QStringLiteral("zh"));
        uiDictionary.insert(QStringLiteral("KEY_MANUAL_7"), QStringLiteral("https://manual.example/7"));
    }

    // Qt runs this before each test function and data row. localisedTexts() changes the global
    // language, and without this reset a later test would read its texts in the wrong one.
    void init() { Configurations::instance().language = QStringLiteral("zh"); }

    // Folders in name order without regard to case, "common" last; files,
    // folders without device.json and malformed files add nothing, and each
    // malformed file is reported once with its path.
    void fixtureTree()
    {
        TestSupport::AppDirScope appDir;
        copyFixtures(appDir);
        // Empties the log, so that the error counts below cover factory.init() alone.
        TestSupport::takeLog();
        TestFactory factory(QStringLiteral("mouse"));
        factory.init();

        QStringList names;
        for (const Product& p : factory.products)
            names << p.info.device;
        QCOMPARE(names, QStringList({"A Mouse", "b Mouse", "Generic Mouse"}));

        const QStringList errors = TestSupport::takeLog().filter("[ERROR");
        const QString root = appDir.filePath("/config/device/mouse/");
        // The total of two together with one line per path shows that no other folder was reported
        // and neither file was reported twice.
        QCOMPARE(countLines(errors, "Failed to load device config:"), 2);
        QCOMPARE(countLines(errors, "Failed to load device config: \"" + root + "broken/device.json\""), 1);
        QCOMPARE(countLines(errors, "Failed to load device config: \"" + root + "array/device.json\""), 1);
        // The parser's own line for the malformed text; the array parses.
        QCOMPARE(countLines(errors, "JsonHelper::Parse"), 1);

        // Index 0 is "A Mouse" by the order checked above. The reference points into
        // factory.products, so that list must not change while it is used.
        const ProductInfo& a = factory.products[0].info;
        const QString folder = root + "A-mouse";
        QCOMPARE(a.displayName, QStringLiteral("甲鼠标"));
        QCOMPARE(a.userManual, QStringLiteral("https://manual.example/7"));
        QCOMPARE(a.configPath, folder + "/device.json");
        QCOMPARE(a.productImage, folder + "/a.png");
        QCOMPARE(a.tabImage, folder + "/tab.png");
        QCOMPARE(a.serviceImage, folder + "/service.png");
        // A path starting with ":/" is a Qt resource and stays as written, whereas the relative
        // names above are joined to the product folder.
        QCOMPARE(a.brandImage, QStringLiteral(":/resource/image/brand.png"));
        QCOMPARE(a.titleImage, QString());
        // The buttons are kept as text, written out again in Qt's indented JSON form with a
        // closing newline, so the spacing is part of the expected value.
        QCOMPARE(a.buttons,
                 QStringLiteral("[\n    {\n        \"code\": 5,\n        \"name\": \"m\"\n    }\n]\n"));
        QVERIFY(a.mKeyShortClick);
        QCOMPARE(a.keyActions.size(), 1);
        QCOMPARE(a.keyAction("SEARCHCLICK")->url, QStringLiteral("https://search.example/"));
        // An unknown key gives an empty result that tests as false, so callers have to check it
        // before using -> as in the line above.
        QVERIFY(!a.keyAction("other"));
        QCOMPARE(a.tabs.size(), 1);
        QCOMPARE(a.tabs[0].tabName, QStringLiteral("设备"));
        // Unlike the image names, a tab's URL is not joined to the product folder.
        QCOMPARE(a.tabs[0].url, QStringLiteral("device/index.html"));
        QCOMPARE(a.setting.value("mKey_functions").toString(), QStringLiteral("7,8,16;21"));

        const QVector<Identification>& ids = factory.products[0].identifications;
        QCOMPARE(ids.size(), 3);
        // The hexadecimal texts become numbers: 4660 is 0x1234, 22136 is 0x5678 and 65280 is
        // 0xff00.
        QCOMPARE(identificationText(ids[0]),
                 QStringLiteral("hid vid=4660 pid=22136 page=65280 model=7 rawdata=1 ignore=0"));
        QCOMPARE(identificationText(ids[1]),
                 QStringLiteral("ble vid=-1 pid=-1 page=-1 model=8 rawdata=1 ignore=0"));
        QCOMPARE(ids[1].name, QStringLiteral("Mouse-BLE"));
        // An entry without ids keeps -1 for vid, pid and page, and 999999 stands in for a model
        // that was not given.
        QCOMPARE(identificationText(ids[2]),
                 QStringLiteral("hid vid=-1 pid=-1 page=-1 model=999999 rawdata=1 ignore=0"));
        QCOMPARE(factory.products[2].info.deviceCreateMode, 1);
    }

    void missingFolderAddsNothing()
    {
        TestSupport::AppDirScope appDir;
        // The application folder is empty, so there is no podmouse folder to list; init() must
        // accept that and leave the products empty.
        TestFactory factory(QStringLiteral("podmouse"));
        factory.init();
        QVERIFY(factory.products.empty());
    }

    void localisedTexts_data()
    {
        // The value column holds raw JSON, so strings carry their own quotes and a row can also
        // pass a number, an array or null.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        const QByteArray zhEn = R"({"zh": "中文", "en": "English"})";
        QTest::newRow("own language") << "zh" << zhEn << "中文";
        QTest::newRow("no member: en") << "jp" << zhEn << "English";
        // "other" is chosen even though "en" comes first in key order, so this is a real
        // preference and not an effect of sorting.
        QTest::newRow("other before en")
            << "jp" << QByteArray(R"({"en": "English", "other": "Other"})") << "Other";
        QTest::newRow("single member, any language")
            << "kor" << QByteArray(R"({"fr": "Français"})") << "Français";
        QTest::newRow("single member, zh") << "zh" << QByteArray(R"({"fr": "Français"})") << "Français";
        // QJsonObject keeps its keys sorted, so "de" comes before "fr" whatever their order in the
        // file, and the result is "D".
        QTest::newRow("first in key order") << "tr" << QByteArray(R"({"fr": "F", "de": "D"})") << "D";
        QTest::newRow("empty object") << "zh" << QByteArray("{}") << "";
        // A plain string is first tried as a key in the text tables and is used as it stands when
        // neither knows it, as the next rows show. Values that are neither string nor object give
        // an empty text.
        QTest::newRow("dictionary key")
            << "zh" << QByteArray(R"("KEY_MANUAL_7")") << "https://manual.example/7";
        QTest::newRow("UI text key") << "zh" << QByteArray(R"("ui_key")") << "UI text";
        QTest::newRow("plain text") << "zh" << QByteArray(R"("Just a name")") << "Just a name";
        QTest::newRow("number") << "zh" << QByteArray("5") << "";
        QTest::newRow("array") << "zh" << QByteArray(R"(["a"])") << "";
        QTest::newRow("null") << "zh" << QByteArray("null") << "";
    }
    void localisedTexts()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // Set before loading, because the text is picked while the file is read and the product
        // keeps just the chosen string.
        Configurations::instance().language = language;
        TestSupport::AppDirScope appDir;
        // The same value goes into both members, which shows that device and displayName follow
        // the same rules.
        const Product p = loadOne(appDir, "{\"device\": " + value + ", \"displayName\": " + value + "}");
        QCOMPARE(p.info.device, expected);
        QCOMPARE(p.info.displayName, expected);
    }

    void fields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected"); // "<folder>" stands for the product folder
        // Images differ in their defaults: productImage falls back to device.png and brandImage to
        // brand.png in the product folder, while titleImage and productTypeImage stay empty. Code
        // that shows the last two has to cope with an empty path.
        QTest::newRow("productImage absent") << QByteArray("{}") << "productImage"
                                             << "<folder>/device.png";
        QTest::newRow("productImage resource")
            << QByteArray(R"({"productImage": ":/img/p.png"})") << "productImage"
            << ":/img/p.png";
        QTest::newRow("brandImage empty") << QByteArray(R"({"brandImage": ""})") << "brandImage"
                                          << "<folder>/brand.png";
        QTest::newRow("tabImage relative") << QByteArray(R"({"tabImage": "t/tab2.png"})") << "tabImage"
                                           << "<folder>/t/tab2.png";
        QTest::newRow("titleImage absent") << QByteArray("{}") << "titleImage"
                                           << "";
        QTest::newRow("productTypeImage absent") << QByteArray("{}") << "productTypeImage"
                                                 << "";
        QTest::newRow("productTypeImage present")
            << QByteArray(R"({"productTypeImage": "type.png"})") << "productTypeImage"
            << "<folder>/type.png";
        QTest::newRow("buttons object") << QByteArray(R"({"buttons": {"a": 1}})") << "buttons"
                                        << "";
        // An empty array is still an array and gives "[\n]\n", not the empty text that a wrong
        // type gives.
        QTest::newRow("buttons empty array") << QByteArray(R"({"buttons": []})") << "buttons"
                                             << "[\n]\n";
        QTest::newRow("create mode") << QByteArray(R"({"deviceCreateMode": 1})") << "deviceCreateMode"
                                     << "1";
        // JSON types are not converted: the text "1" does not count as the number 1, so the mode
        // stays at 0.
        QTest::newRow("create mode as text")
            << QByteArray(R"({"deviceCreateMode": "1"})") << "deviceCreateMode"
            << "0";
        QTest::newRow("inputDevice") << QByteArray(R"({"inputDevice": "Mic"})") << "inputDevice"
                                     << "Mic";
        QTest::newRow("bools absent") << QByteArray("{}") << "bools"
                                      << "000";
        // Only a real JSON true counts. "yes" and 1 are read as false, which leaves just the third
        // digit set.
        QTest::newRow("bools of wrong type")
            << QByteArray(R"({"mKeyShortClick": "yes", "showHiddenTab": 1, "useProxy": true})") << "bools"
            << "001";
        // Array elements that are not objects are skipped, so two elements give a count of 1.
        QTest::newRow("key actions: string and object")
            << QByteArray(R"({"KeyAction": ["x", {"key": "k"}]})") << "keyActions"
            << "1";
        QTest::newRow("key actions not an array")
            << QByteArray(R"({"KeyAction": {"key": "k"}})") << "keyActions"
            << "0";
        QTest::newRow("tab name translated")
            << QByteArray(R"({"devTab": [{"tabName": "ui_key"}, "x"]})") << "tabs"
            << "1:UI text";
        QTest::newRow("setting not an object") << QByteArray(R"({"setting": [1]})") << "setting"
                                               << "{}";
        // The uuid makes this a BLE entry, and that overrides the rest: the given vid stays at -1
        // and rawdata is 1 although the file says false.
        QTest::newRow("BLE entry with vid")
            << QByteArray(R"({"identification": [{"uuid": "u-1", "vid": "1234", "rawdata": false}]})")
            << "id0"
            << "ble vid=-1 pid=-1 page=-1 model=999999 rawdata=1 ignore=0";
        // For HID entries rawdata is 0 unless the file sets it, the opposite of the BLE entry
        // above.
        QTest::newRow("HID without rawdata and model")
            << QByteArray(R"({"identification": [{"vid": "1234", "pid": "5678"}]})") << "id0"
            << "hid vid=4660 pid=22136 page=-1 model=999999 rawdata=0 ignore=0";
        QTest::newRow("usage page ff00")
            << QByteArray(R"({"identification": [{"usagePage": "ff00", "model": 3}]})") << "id0"
            << "hid vid=-1 pid=-1 page=65280 model=3 rawdata=0 ignore=0";
        // An empty text counts as not given and stays -1, while "00ba" is read as hexadecimal: 11
        // * 16 + 10 = 186.
        QTest::newRow("empty vid") << QByteArray(R"({"identification": [{"vid": "", "pid": "00ba"}]})")
                                   << "id0"
                                   << "hid vid=-1 pid=186 page=-1 model=999999 rawdata=0 ignore=0";
        // Ids are read from text only, so the number 4660 leaves vid at -1 although "1234" would
        // give that same value.
        QTest::newRow("vid as a number") << QByteArray(R"({"identification": [{"vid": 4660}]})") << "id0"
                                         << "hid vid=-1 pid=-1 page=-1 model=999999 rawdata=0 ignore=0";
        // Text that cannot be parsed gives 0 rather than -1, so a mistyped id is not the same as
        // one left out.
        QTest::newRow("vid not hexadecimal") << QByteArray(R"({"identification": [{"vid": "zz"}]})") << "id0"
                                             << "hid vid=0 pid=-1 page=-1 model=999999 rawdata=0 ignore=0";
        QTest::newRow("ignore and rawdata")
            << QByteArray(R"({"identification": [{"ignore": true, "rawdata": true}]})") << "id0"
            << "hid vid=-1 pid=-1 page=-1 model=999999 rawdata=1 ignore=1";
        QTest::newRow("model as text") << QByteArray(R"({"identification": [{"model": "7"}]})") << "id0"
                                       << "hid vid=-1 pid=-1 page=-1 model=999999 rawdata=0 ignore=0";
    }
    void fields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        TestSupport::AppDirScope appDir;
        QString folder;
        const Product p = loadOne(appDir, json, &folder);
        // The fetched variable hides the helper of the same name, hence the leading "::". The
        // folder is known only at run time, so its placeholder is filled in here.
        QCOMPARE(::field(p, field), QString(expected).replace("<folder>", folder));
    }

    void markdownAndIdentificationText()
    {
        Product p;
        p.info.brand = "Pravik";
        // The "%1" must come out unchanged. If the text were built with chained arg() calls, a
        // later call could take it for a placeholder and put another value there.
        p.info.device = "Voice Mouse %1";
        p.info.displayName = "语音鼠标";
        p.info.tabImage = "/c/tab.png";
        p.info.productImage = "/c/device.png";
        p.info.brandImage = ":/b.png";
        p.info.userManual = "https://manual.example/";
        // Set so that the comparison would notice it: the expected text has both description lines
        // blank.
        p.info.productDesc1 = "not in the dump";
        p.info.edition = "main";
        Identification hid;
        hid.name = "VM";
        hid.reportId = 6;
        hid.vid = 0x1ea7;
        // The ids are printed with fixed widths, so 0x66 becomes 0x0066 and report ID 6 becomes
        // 0x06.
        hid.pid = 0x66;
        hid.usagePage = 0xff00;
        hid.rawdata = false;
        hid.model = 22;
        Identification ble;
        ble.name = "VM-BLE";
        // The uuid makes this entry print in the BLE form, which shows the UUID and the model and
        // leaves out the HID numbers.
        ble.uuid = "{0000fff1-0000-1000-8000-00805f9b34fb}";
        ble.model = -1;
        p.identifications = {hid, ble};

        QCOMPARE(hid.toString(),
                 QStringLiteral(" HID VM: Report ID: 0x06, VID: 0x1ea7, PID: 0x0066, Usage Page: 0xff00, "
                                "Is Rawdata: 0 , Model: 22"));
        QCOMPARE(ble.toString(),
                 QStringLiteral(" BlueTooth VM-BLE: UUID: {0000fff1-0000-1000-8000-00805f9b34fb} Model: -1"));
        // The list items reuse toString(), whose exact form is checked just above, so this
        // comparison is about the frame: the fenced block, the heading, and a newline after each
        // closing item tag.
        const QString expected = QStringLiteral("```\n"
                                                "Brand: Pravik\n"
                                                "Name: Voice Mouse %1\n"
                                                "Display Name: 语音鼠标\n"
                                                "Icon: /c/tab.png\n"
                                                "Product Image: /c/device.png\n"
                                                "Brand Image: :/b.png\n"
                                                "Product Intro URL: https://manual.example/\n"
                                                "Product Description 1: \n"
                                                "Product Description 2: \n"
                                                "Edition: main\n"
                                                "```\n"
                                                "\n"
                                                "#### 识别标识 \n"
                                                "<ol><li>") +
                                 hid.toString() + "</li>\n<li>" + ble.toString() + "</li>\n</ol>";
        QCOMPARE(p.toMarkdown(), expected);

        TestFactory factory;
        factory.products.push_back(p);
        // A default product is listed too and still takes number 2; numbering starts at 1 and
        // follows the order in products.
        factory.products.push_back(Product());
        QCOMPARE(factory.toMarkdown(), QStringLiteral("## 工厂 : Test Factory\n### 产品 1\n") +
                                           p.toMarkdown() + "\n### 产品 2\n" + Product().toMarkdown() + "\n");
    }

private:
    // A member rather than a local, so the folder with the language file lasts for the whole run
    // and stays apart from the folders the single tests create.
    TestSupport::TempAppDir m_lang;
};

CORVANE_TEST_MAIN(TestProductCatalogue)
#include "tst_productcatalogue.moc"
