// The device routes on a hand-built device with its real logic, a settings
// record that saves itself and a recording listener: the no-device failure,
// status, product pictures, serial number, the settings routes with the file
// read back, and the mouse routes, refused on a pointer.

#include "AppDirScope.h"
#include "DeviceRouteFixture.h"
#include "LangHelper.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/setting/MouseSetting.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "systems/fake/FakeWordCapture.h"
#include "logic/businessLogic/cefProxy/RouteRequest.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Returns the path only if the save worked; a failed save gives an empty path, which shows up
// later as a picture that doesn't decode. The format is passed explicitly, so the encoder doesn't
// depend on the file's extension.
QString writeImage(const QString& path, const QSize& size, QColor colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, format) ? path : QString();
}

// Checks the signature before decoding, so a JPEG or BMP passed through unconverted gives a null
// image of size 0x0 and the size comparisons fail. The hex escape in the literal ends at P, which
// is not a hex digit.
QImage decodePng(const QString& base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    if (!bytes.startsWith("\x89PNG"))
        return QImage();
    return QImage::fromData(bytes, "PNG");
}

// Routes that share one failure when no device is present. device/serialNum is left out because it
// succeeds without a device; serialNumberWithoutDevice() covers it.
const QStringList kDeviceRoutes = {
    "device/checkDeStatus",
    "device/productInfo",
    "device/mouse/dpiConfig",
    "device/deviceSetting",
    "device/setDeviceSetting",
    "device/mouse/hardwareSetting",
    "device/mouse/setHardwareSetting",
    "device/mouse/setFunctions",
};

} // namespace

// Each test builds its TestDevice on the stack from the address of m_product, and the routes then
// answer for that device. The product and the settings directory are fresh for each data row,
// while the log collector and the word-capture kit are set once for the whole run.
class tst_HandleDevice : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    // Registered by address, so it has to outlive every test; cleanupTestCase() unregisters it
    // before this object goes.
    FakeWordCapture m_wordCapture;
    // Devices get a pointer to this, so a change made after a device is built still shows in the
    // next answer. deviceSettingReadsTheRecord() relies on that.
    ProductInfo m_product;

private slots:
    void initTestCase()
    {
        // Installed before any test runs, because the tests that count log lines read them back
        // through takeLog().
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        // No X display here: the recording word-capture kit stands in.
        setWordCapture(&m_wordCapture);
    }
    void cleanupTestCase()
    {
        // Translation is stopped while the recording kit is still registered; only then is the
        // pointer to it dropped.
        GetwordTranslateImpl::instance()->stop();
        setWordCapture(nullptr);
    }
    void init()
    {
        // The directory scope comes first, so the configuration load and the makeDir call below
        // run inside it. cleanup() has already released the previous scope, so two never overlap.
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        m_dir->makeDir("/config/setting");
        // Tests set flags and paths on this shared member. Without a fresh value, mKeyShortClick
        // from one row would still be set in the next and change which M-key defaults are filled
        // in.
        m_product = ProductInfo();
        m_product.displayName = QStringLiteral("语音鼠标 M1");
        m_product.device = QStringLiteral("M1");
        // Throws away what the set-up logged, so a test's line counts cover its own requests only.
        takeLog();
    }
    // Qt Test runs this even when a comparison has failed and left the test early, so global state
    // is restored here and not at the end of the tests. Any TestDevice local to the test is
    // already gone by now.
    void cleanup()
    {
        // withoutDevice() needs a null device whatever ran before it, and a pointer left over from
        // the last test would dangle.
        currentDevice = nullptr;
        GetwordTranslateImpl::instance()->stop();
        DeviceConfigHelper::instance()->resetForTesting();
        // Replaces the zh table that deviceSettingReadsTheRecord() loads; otherwise a later test
        // could get translated text where it expects the stored value.
        LangHelper::loadLangJson(QString(), QString());
        // The directory goes last, after the settings helper has been reset.
        m_dir.reset();
    }

    // One row per route, so a failure names the route. newRow() copies the tag, so the temporary
    // text from qPrintable is enough.
    void withoutDevice_data()
    {
        QTest::addColumn<QString>("route");
        for (const QString& route : kDeviceRoutes)
            QTest::newRow(qPrintable(route)) << route;
    }
    void withoutDevice()
    {
        QFETCH(QString, route);
        // The same parameters go to every route, so the ones that need some can't fail for missing
        // parameters before the device check is seen.
        const CefResult result = callRoute(route, paramsOf({"dpi=800", "functions=1"}));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("当前无设备!"));
        QCOMPARE(result.data, QString());
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "No Device when get device setting"), 2); // error line and statistics event
        // The count above ends the test if it isn't 2, so the filtered list can't be empty here.
        // filter() keeps the order, so the error line must come before the statistics event.
        QVERIFY(log.filter("No Device when get device setting").first().contains("ERROR"));
    }
    // Having no device is not an error for this route. It answers model 0, which differs from the
    // 99999 given for a device that is present but not recognised.
    void serialNumberWithoutDevice()
    {
        const CefResult result = callRoute("device/serialNum");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QCOMPARE(result.data, QStringLiteral(R"({"model":0,"serialNum":""})"));
    }

    void statusAndSerialNumber()
    {
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        const CefResult status = callRoute("device/checkDeStatus");
        // The whole envelope is compared as text, so key order counts too. Note that data is a
        // string holding {} and not a nested object.
        QCOMPARE(
            status.toJson(),
            QStringLiteral(R"({"code":0,"data":"{}","message":"获取成功","request":"device/checkStatus"})"));
        // Unrecognised model, no serial yet.
        QCOMPARE(objectOf(callRoute("device/serialNum").data),
                 QJsonObject({{"model", 99999}, {"serialNum", ""}}));
        // Both values are changed on the live device, and the next request must show them without
        // the device being rebuilt.
        device.context->device->setSerialNumber("pravik0011223344");
        device.context->device->setModel(280);
        QCOMPARE(callRoute("device/serialNum").data,
                 QStringLiteral(R"({"model":280,"serialNum":"pravik0011223344"})"));

        // The routes address the device added last; after a removal, none.
        {
            // The inner scope destroys the second device before the first. Its model 40 differs
            // from the first one's 280, so the answer tells which device was asked.
            TestDevice second(DeviceContext::Mouse, "m2", &m_product);
            second.context->device->setModel(40);
            QCOMPARE(objectOf(callRoute("device/serialNum").data).value("model").toInt(), 40);
            // Clearing the global stands for the removal. The first device still exists at this
            // point, so code 1 shows that the routes don't fall back to it.
            currentDevice = nullptr;
            QCOMPARE(callRoute("device/checkDeStatus").code, 1);
        }
    }

    // The three readable pictures differ in size as well as format, so a picture delivered under
    // the wrong key would fail its size check.
    void productInfoPictures()
    {
        const QString dir = m_dir->makeDir("/pictures");
        m_product.brandImage = writeImage(dir + "/brand.png", QSize(4, 3), Qt::red, "PNG");
        // JPEG is lossy, so only the size of this picture is checked; the exact colour check is
        // done on the PNG.
        m_product.productImage = writeImage(dir + "/product.jpg", QSize(8, 6), Qt::blue, "JPG");
        m_product.productMImage = writeImage(dir + "/m.bmp", QSize(2, 2), Qt::green, "BMP");
        // A path is set but no file exists, which gives a field that is present and empty. A path
        // that was never set, such as productTypeImage, gives no field at all.
        m_product.productTransImage = dir + "/missing.png";
        m_product.serviceImage = dir + "/service.png";
        m_product.userManual = QStringLiteral("https://example.com/manual.pdf");
        // The line breaks are deliberate input: the answer must contain the parsed array and no
        // raw newline, which is checked on the result below.
        m_product.buttons = QStringLiteral("[\n  {\"key\": \"M\", \"name\": \"语音\"}\n]");
        m_product.ledControl = true;
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);

        const CefResult result = callRoute("device/productInfo");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("获取成功"));
        QVERIFY(!result.data.contains('\n'));
        const QJsonObject info = objectOf(result.data);
        QCOMPARE(info.value("displayName").toString(), QStringLiteral("语音鼠标 M1"));
        QCOMPARE(info.value("device").toString(), QStringLiteral("M1"));
        QCOMPARE(info.value("productDesc1").toString(), QString());
        QCOMPARE(info.value("userManual").toString(), m_product.userManual);
        QCOMPARE(info.value("serviceImage").toString(), m_product.serviceImage); // the path, not the picture
        QCOMPARE(decodePng(info.value("brandImage").toString()).size(), QSize(4, 3));
        QCOMPARE(decodePng(info.value("brandImage").toString()).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(decodePng(info.value("productImage").toString()).size(), QSize(8, 6)); // JPEG becomes PNG
        QCOMPARE(decodePng(info.value("productMImage").toString()).size(), QSize(2, 2));
        // Needed beside the next check, because toString() also returns an empty string for a key
        // that is missing.
        QVERIFY(info.contains("productTransImage"));
        QCOMPARE(info.value("productTransImage").toString(), QString()); // unreadable: empty, still there
        QVERIFY(!info.contains("productTypeImage"));
        QVERIFY(!info.contains("productAiImage"));
        QVERIFY(!info.contains("backgroundColor"));
        QCOMPARE(info.value("buttons").toArray(),
                 QJsonArray({QJsonObject({{"key", "M"}, {"name", "语音"}})}));
        QCOMPARE(info.value("ledControl"), QJsonValue(true));
        // Flags that are false are left out of the answer, so a page has to read a missing flag as
        // false.
        QVERIFY(!info.contains("mKeyShortClick"));
        QVERIFY(!info.contains("mKeyGoogleEngine"));
    }
    void productInfoWithoutPicturesOrButtons()
    {
        // Valid JSON, but an object where an array is expected. The field is then dropped and one
        // line logged, while the rest of the answer is still delivered.
        m_product.buttons = QStringLiteral("{\"key\": \"M\"}");
        m_product.backgroundColor = QStringLiteral("#112233");
        m_product.mKeyShortClick = true;
        m_product.mKeyGoogleEngine = true;
        TestDevice device(DeviceContext::Pointer, "p1", &m_product);
        const QJsonObject info = objectOf(callRoute("device/productInfo").data);
        // Always there, empty without a picture.
        QCOMPARE(info.value("brandImage"), QJsonValue(""));
        // Comparing with a QJsonValue and not through toString() also proves the key is there,
        // since a missing key gives an undefined value that is not equal to an empty string.
        QCOMPARE(info.value("productImage"), QJsonValue(""));
        QVERIFY(!info.contains("buttons"));
        QCOMPARE(countLines(takeLog(), "buttons Failed to convert to QJsonArray."), 1);
        QCOMPARE(info.value("backgroundColor").toString(), QStringLiteral("#112233"));
        QCOMPARE(info.value("mKeyShortClick"), QJsonValue(true));
        QCOMPARE(info.value("mKeyGoogleEngine"), QJsonValue(true));
        QVERIFY(!info.contains("ledControl"));
    }
    void imageFileToBase64IsStandardBase64()
    {
        const QString path = writeImage(m_dir->filePath("/p.png"), QSize(31, 17), Qt::yellow, "PNG");
        m_product.brandImage = path;
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        const QString text = objectOf(callRoute("device/productInfo").data).value("brandImage").toString();
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.contains('\n'));
        // Standard Base64 is padded to whole groups of four characters.
        QCOMPARE(text.size() % 4, 0);
        // fromBase64() skips characters outside the standard alphabet, so decoding alone would
        // hide them. Encoding again must give the same text, which fails for the URL-safe alphabet
        // or stray characters.
        QCOMPARE(QByteArray::fromBase64(text.toLatin1()).toBase64(), text.toLatin1());
    }

    void deviceSettingReadsTheRecord()
    {
        const QString languages = m_dir->makeDir("/language");
        // The language file is only written here and is loaded further down, so the first request
        // still shows the stored value "auto".
        QVERIFY(TestSupport::writeFile(languages + "/zh.json", R"({"i18n_automatic":"自动检测"})"));
        // A setting named in the product's disable list is answered as false. Once the list is
        // cleared below, the same setting comes back as true.
        m_product.disableFunctions = QStringLiteral("function_search_auto_set");
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        QJsonObject setting = objectOf(callRoute("device/deviceSetting").data);
        QCOMPARE(setting.value("getword_tranFromLanguage").toString(), QStringLiteral("auto"));
        QCOMPARE(setting.value("function_search_auto_set"), QJsonValue(false));
        QCOMPARE(setting.value("entityType").toString(), device.settings()->entityType());

        // The loader gets the directory with its trailing slash and the bare name, which together
        // lead to the zh.json written above.
        LangHelper::loadLangJson(languages + "/", "zh");
        m_product.disableFunctions.clear();
        const CefResult result = callRoute("device/deviceSetting");
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        setting = objectOf(result.data);
        QCOMPARE(setting.value("getword_tranFromLanguage").toString(), QStringLiteral("自动检测"));
        QCOMPARE(setting.value("function_search_auto_set"), QJsonValue(true));
        // Only the answer changes.
        QCOMPARE(device.settings()->getword_tranFromLanguage, QStringLiteral("auto"));

        // Only "auto" is replaced by the translated word. A real language code such as "en" passes
        // unchanged even with the table loaded.
        device.settings()->setValue("getword_tranFromLanguage", "en");
        QCOMPARE(
            objectOf(callRoute("device/deviceSetting").data).value("getword_tranFromLanguage").toString(),
            QStringLiteral("en"));
    }

    // Each request entry is one key=value text. The report column is the answer's data, which is
    // empty when every field was known, and sent lists the commands the listener recorded. The
    // kind is cast to int because the column has that type.
    void setDeviceSetting_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shortClick");
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<QString>("report");
        // Field -> value expected in the settings file afterwards.
        QTest::addColumn<QVariantMap>("saved");
        QTest::addColumn<QStringList>("sent");

        // The test stores the lists "7,8,16;21". The long press takes the first entry before the
        // semicolon, 7, and the short press the first entry after it, 21, although the request
        // names only mKey_function.
        QTest::newRow("M-key defaults from the stored lists")
            << int(DeviceContext::Mouse) << true << QStringList{"mKey_function=5"} << ""
            << QVariantMap{{"mKeyLong_function", 7},
                           {"mKeyShort_function", 21},
                           {"mKey_function", 5},
                           {"mKey_functionIndex", -1}}
            << QStringList();
        // A default fills only the value the request left out: short press stays at the requested
        // 4 and long press still becomes 7.
        QTest::newRow("request's own M-key value wins")
            << int(DeviceContext::Mouse) << true << QStringList{"mKeyShort_function=4"} << ""
            << QVariantMap{{"mKeyLong_function", 7}, {"mKeyShort_function", 4}} << QStringList();
        // Same request as the first row without the product flag: both press functions keep their
        // unset value of -1.
        QTest::newRow("no short-click flag, no defaults")
            << int(DeviceContext::Mouse) << false << QStringList{"mKey_function=5"} << ""
            << QVariantMap{{"mKeyLong_function", -1}, {"mKeyShort_function", -1}, {"mKey_functionIndex", -1}}
            << QStringList();
        // Colours arrive without the leading # and are stored with it, so ff8800 becomes #ff8800.
        // The row also shows that this route accepts a pointer, unlike the mouse routes.
        QTest::newRow("colour of a pointer")
            << int(DeviceContext::Pointer) << false << QStringList{"mKey_cursorColor=ff8800"} << ""
            << QVariantMap{{"mKey_cursorColor", "#ff8800"}} << QStringList();
        QTest::newRow("subtitle colours") << int(DeviceContext::Mouse) << false
                                          << QStringList{"double_subtitle_ui_bakColor=101010",
                                                         "double_subtitle_ui_speaker_fontColor=abcdef"}
                                          << ""
                                          << QVariantMap{{"double_subtitle_ui_bakColor", "#101010"},
                                                         {"double_subtitle_ui_speaker_fontColor", "#abcdef"}}
                                          << QStringList();
        // The address itself contains & and =, which would be taken for separators in a query, so
        // it travels as Base64 and is stored decoded. The Chinese characters show that the bytes
        // are read as UTF-8.
        QTest::newRow("Base64 search engine")
            << int(DeviceContext::Mouse) << false
            << QStringList{"search_engine=" +
                           QString::fromLatin1(QByteArray("https://www.bing.com/search?q=搜索&").toBase64())}
            << "" << QVariantMap{{"search_engine", "https://www.bing.com/search?q=搜索&"}} << QStringList();
        // An unknown field doesn't fail the request: the code stays 0, the known field between the
        // two is still saved, and the names are reported sorted, not in the order sent.
        QTest::newRow("unknown fields reported in key order")
            << int(DeviceContext::Mouse) << false << QStringList{"zzz=1", "translation_fontSize=12", "aaa=2"}
            << "Field does not exist: aaa , Field does not exist: zzz"
            << QVariantMap{{"translation_fontSize", 12}} << QStringList();
        // The commands go out in a fixed order of scale, edge, smooth, not in that of the request,
        // and "true" is sent as 1. These names are not fields of the record here, so each is also
        // reported after its command was sent.
        QTest::newRow("surface commands, then stored or reported")
            << int(DeviceContext::Mouse) << false
            << QStringList{"m_enableSmoothScroll=true", "m_enableScale=1", "m_enableEdgeScroll=0"}
            << "Field does not exist: m_enableEdgeScroll , Field does not exist: m_enableScale , "
               "Field does not exist: m_enableSmoothScroll"
            << QVariantMap() << QStringList{"scale 1", "edge 0", "smooth 1"};
        // This row also triggers the extra block at the end of the test, which switches
        // translation off again.
        QTest::newRow("selected-text translation switched and stored")
            << int(DeviceContext::Mouse) << false << QStringList{"getword_enable=true"} << ""
            << QVariantMap{{"getword_enable", true}} << QStringList();
    }
    void setDeviceSetting()
    {
        QFETCH(int, kind);
        QFETCH(bool, shortClick);
        QFETCH(QStringList, request);
        QFETCH(QString, report);
        QFETCH(QVariantMap, saved);
        QFETCH(QStringList, sent);
        m_product.mKeyShortClick = shortClick;
        TestDevice device(kind, "dev", &m_product);
        // Assigned before the request, because the M-key defaults are taken from this list while
        // the request is handled.
        device.settings()->mKey_functions = QStringLiteral("7,8,16;21");
        // Both must start unset; otherwise a 7 or 21 found in the file would not prove that the
        // request filled it in.
        QCOMPARE(device.settings()->mKeyLong_function, -1);
        QCOMPARE(device.settings()->mKeyShort_function, -1);

        const CefResult result = callRoute("device/setDeviceSetting", paramsOf(request));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("执行成功"));
        QCOMPARE(result.data, report);
        QCOMPARE(device.listener->sent, sent);
        // Read back from disk, so the checks prove that the record saved itself and didn't just
        // change in memory.
        const QJsonObject file = device.savedSettings();
        // Only the listed fields are checked. JSON numbers don't come back as int, but QVariant
        // converts numbers when comparing, so the 7 in a row still matches.
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            QCOMPARE(file.value(it.key()).toVariant(), it.value());
        // Saving the flag is not enough: the running translation has to follow it in both
        // directions. The requests use "true" and "0", so both spellings of a boolean are covered.
        if (request.contains("getword_enable=true")) {
            QVERIFY(GetwordTranslateImpl::instance()->isRunning());
            QVERIFY(callRoute("device/setDeviceSetting", paramsOf({"getword_enable=0"})).code == 0);
            QVERIFY(!GetwordTranslateImpl::instance()->isRunning());
            QCOMPARE(device.savedSettings().value("getword_enable"), QJsonValue(false));
        }
    }
    void setDeviceSettingWithoutParameters()
    {
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        const CefResult result = callRoute("device/setDeviceSetting");
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("请求没有参数"));
        QVERIFY(device.savedSettings().isEmpty()); // nothing written
    }
    // The page sends the query text; the bridge's decoding keeps Base64 intact.
    void base64SurvivesTheQueryText()
    {
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        // These 29 bytes encode to text ending in cT0+Pj8=. It therefore holds a plus, which form
        // decoding would turn into a space, and a padding sign, which careless splitting at =
        // would lose.
        const QString prefix = QStringLiteral("https://duckduckgo.com/?q=>>?");
        const QByteArray base64 = prefix.toUtf8().toBase64();
        // Guards the test itself: if the address were changed to one that encodes to letters and
        // digits only, the test would prove nothing.
        QVERIFY(base64.contains('+') || base64.contains('/') || base64.contains('='));
        const RouteRequest request =
            RouteRequest::parse("device/setDeviceSetting?search_engine=" + QString::fromLatin1(base64));
        // The route comes from the parser as well, so the split at the question mark is tested
        // together with the parameter.
        QCOMPARE(callRoute(request.route, request.params).code, 0);
        QCOMPARE(device.settings()->search_engine, prefix);
    }

    void mouseRoutes()
    {
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        // Four steps with index 2 selected: the list is 800, 1000, 1200, 1600, so the hardware
        // answer below reports 1200. The list route gives the steps as strings, the hardware route
        // gives the DPI as a number.
        device.mouse()->calculateDpis(4, 2);

        CefResult result = callRoute("device/mouse/dpiConfig");
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QCOMPARE(result.data, QStringLiteral(R"(["800","1000","1200","1600"])"));

        result = callRoute("device/mouse/hardwareSetting");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.data, QStringLiteral(R"({"battery":-1,"dpi":1200,"dpiIndex":2,"enableLight":false,)"
                                             R"("enableOpenUrl":0,"iC":"\u0004","isBlueTooth":false})"));
    }
    // The answer describes the request, not the mouse. A DPI, index or URL key that wasn't sent
    // shows as -1, while enableLight is false both when switched off and when not mentioned.
    void setHardwareSetting_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("light off only")
            << QStringList{"enableLight=0"} << 0 << "设置成功"
            << R"({"battery":0,"dpi":-1,"dpiIndex":-1,"enableLight":false,"enableOpenUrl":-1,"iC":"","isBlueTooth":false})"
            << QStringList{"0a032100"};
        // One command per setting, DPI first. No light command is sent although the answer says
        // enableLight false, because the request didn't name it.
        QTest::newRow("DPI and URL key")
            << QStringList{"dpi=1600", "enableOpenUrl=true"} << 0 << "设置成功"
            << R"({"battery":0,"dpi":1600,"dpiIndex":-1,"enableLight":false,"enableOpenUrl":1,"iC":"","isBlueTooth":false})"
            << QStringList{"0a032203", "0a032301"};
        // The key is present, so the request counts as valid and succeeds. The text converts to 0,
        // which differs from the -1 of an absent DPI, and no command goes out.
        QTest::newRow("DPI not a number")
            << QStringList{"dpi=fast"} << 0 << "设置成功"
            << R"({"battery":0,"dpi":0,"dpiIndex":-1,"enableLight":false,"enableOpenUrl":-1,"iC":"","isBlueTooth":false})"
            << QStringList();
        // Parameters without a usable key and no parameters at all both give code 1, but with
        // different messages.
        QTest::newRow("unrelated key") << QStringList{"colour=red"} << 1 << "请求中没有带有效参数"
                                       << "" << QStringList();
        QTest::newRow("no parameters") << QStringList() << 1 << "请求没有参数"
                                       << "" << QStringList();
    }
    void setHardwareSetting()
    {
        QFETCH(QStringList, request);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, data);
        QFETCH(QStringList, sent);
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        // Sets up the DPI steps before the request, so that 1600 is one of the steps this mouse
        // knows.
        device.mouse()->calculateDpis(4, 0);
        const CefResult result = callRoute("device/mouse/setHardwareSetting", paramsOf(request));
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, data);
        QCOMPARE(device.listener->sent, sent);
    }
    void setFunctions()
    {
        TestDevice device(DeviceContext::Mouse, "m1", &m_product);
        CefResult result = callRoute("device/mouse/setFunctions", paramsOf({"functions=7,8;21"}));
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        // The answer is the whole settings record, not just the list. toJson() runs after the
        // request, so it already includes the new functions, and it returns UTF-8 bytes, hence the
        // conversion.
        QCOMPARE(result.data.toUtf8(), device.settings()->toJson(true));
        QCOMPARE(device.savedSettings().value("mKey_functions").toString(), QStringLiteral("7,8;21"));
        // Without the key the list is cleared.
        result = callRoute("device/mouse/setFunctions");
        // A request without parameters succeeds here, unlike on device/setDeviceSetting, where it
        // is refused.
        QCOMPARE(result.code, 0);
        QCOMPARE(device.savedSettings().value("mKey_functions").toString(), QString());
        QCOMPARE(objectOf(result.data).value("mKey_functions").toString(), QString());
    }

    // The DPI route has its own longer message; the other three share one.
    void mouseRoutesRefuseAPointer_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("message");
        QTest::newRow("dpi") << "device/mouse/dpiConfig"
                             << "当前设备不是鼠标设备!获取不到灵敏度设置选项";
        QTest::newRow("hardware") << "device/mouse/hardwareSetting"
                                  << "当前设备不是鼠标设备!";
        QTest::newRow("set hardware") << "device/mouse/setHardwareSetting"
                                      << "当前设备不是鼠标设备!";
        QTest::newRow("functions") << "device/mouse/setFunctions"
                                   << "当前设备不是鼠标设备!";
    }
    void mouseRoutesRefuseAPointer()
    {
        QFETCH(QString, route);
        QFETCH(QString, message);
        TestDevice device(DeviceContext::Pointer, "p1", &m_product);
        // Remembered before the request, so the check doesn't depend on what a new record holds by
        // default.
        const QString functions = device.settings()->mKey_functions;
        // All three parameters would be accepted for a mouse, so the refusal can only come from
        // the kind of device.
        const CefResult result = callRoute(route, paramsOf({"enableLight=1", "dpi=800", "functions=9"}));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, QString());
        // A refusal must leave no trace: no command sent, the list in memory unchanged and no
        // settings file written.
        QVERIFY(device.listener->sent.isEmpty());
        QCOMPARE(device.settings()->mKey_functions, functions);
        QVERIFY(device.savedSettings().isEmpty());
    }
};

// The Q_OBJECT class is defined in a source file, so its generated moc code has to be included
// below, after the class definition; without it the meta-object functions would be undefined at
// link time.
CORVANE_TEST_GUI_MAIN(tst_HandleDevice)
#include "tst_handledevice.moc"
