// The application routes through the registry and the local REST server: the
// program-wide settings against a temporary INI (read back by Python's
// configparser) and the XDG autostart folder, the restart prompt through the
// message box seam, the lists with the real language table, the QR code, the
// proxy lines, and the presenter choices and set routes on devices of each
// kind, the finger swing reaching the BLE stand-in plug-in.

#include "AppDirScope.h"
#include "BlueToothHelperInteface.h"
#include "DeviceRouteFixture.h"
#include "LangHelper.h"
#include "LogCollector.h"
#include "RawHttp.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/RunEnv.h"
#include "config/language/Languages.h"
#include "config/setting/PointerSetting.h"
#include "device/podmouse/PodMouseDevice.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "qui/control/Toast.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppRestart.h"
#include "util/RestServerHelper.h"
#include "util/SpeedTestHelper.h"
#include "util/UpgradeHelper.h"
#include "util/restserver/RestServer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// These equal QMessageBox::Yes and QMessageBox::No, which the message box handler returns as plain
// integers.
constexpr int kYes = 0x4000;
constexpr int kNo = 0x10000;
const QString kRestartText = QStringLiteral("修改生效需要重启程序，是否重启?");

// The [Setting] section of the INI as Python's configparser reads it.
QJsonObject iniSetting()
{
    // Reading the file with another parser shows that it is valid INI beyond QSettings.
    // optionxform = str keeps the case of the keys, and interpolation is off so that a "%" in a
    // value is taken literally.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser, json, sys\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform = str\n"
                                 "c.read(sys.argv[1], encoding='utf-8')\n"
                                 "print(json.dumps(dict(c['Setting']) if c.has_section('Setting') else {}))\n"),
                  Configurations::filePath()});
    // A failed run returns an object with an "error" member, so the caller's comparison fails and
    // shows Python's own message.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(python.readAllStandardError())}};
    // configparser yields every value as a string, which is why the tests expect "true" in quotes
    // and not a JSON boolean.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Text that is no JSON array also gives an empty array, so a test that expects an empty list
// should check the code or message as well.
QJsonArray arrayOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

QJsonObject item(const QString& text, const QString& value)
{
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("value"), value}};
}

// A pod mouse with its real logic and record, its listener the real BLE one.
class PodDevice
{
public:
    PodDevice(const QString& key, const QString& bleId)
    {
        // Builds the context by hand in dependency order: the key and BLE id first, then the
        // logic, then the settings, which are created from key and logic. Last it becomes
        // currentDevice, the device that the routes act on.
        context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        context->device->bleDevice.id = bleId;
        context->logic = new PodMouseDevice(context);
        context->setDeviceType(DeviceContext::Mouse);
        context->listener = new WinRtBleListener(context);
        context->settings = DeviceConfigHelper::instance()->initDeviceSetting(key, context->logic);
        currentDevice = context;
    }
    ~PodDevice() { delete context; }
    PodDevice(const PodDevice&) = delete;
    PodDevice& operator=(const PodDevice&) = delete;

    QJsonObject savedSettings() const
    {
        // Reads the file on disk and not the record in memory, so it shows what was really saved.
        // A file that is not there gives an empty object.
        QFile file(DeviceConfigHelper::settingFilePath(context->device->key));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    DeviceContext* context = nullptr;
};

// The colours the pages may offer, without "#". The settings record stores them with it, as
// setLightSetting() checks.
const QString kColours = QStringLiteral(R"([{"key":"红","value":"FF0000"},{"key":"绿","value":"00FF00"},)"
                                        R"({"key":"蓝","value":"0000FF"},{"key":"黑","value":"000000"},)"
                                        R"({"key":"白","value":"FFFFFF"}])");
// The values are put in without quotes of their own, so a caller that wants strings has to pass
// them quoted, like "300*200".
const QString kSizes = QStringLiteral(R"({"key":"小","value":%1},{"key":"中","value":%2},{"key":"大","value":%3})");
// The values jump from 2 to 5. They are what the set route receives and stores, so they must not
// be renumbered to follow the position in the list.
const QString kGestures = QStringLiteral(R"([{"key":"无","value":0},{"key":"横向滚动","value":1},)"
                                         R"({"key":"多任务切换","value":2},{"key":"前进","value":5},)"
                                         R"({"key":"后退","value":6}])");

// arg() with three strings fills all markers in one pass. sizes("25", "50", "100") gives a list
// whose 小, 中 and 大 have the values 25, 50 and 100.
QString sizes(const QString& a, const QString& b, const QString& c)
{
    return QLatin1Char('[') + kSizes.arg(a, b, c) + QLatin1Char(']');
}

} // namespace

// Each test calls a route with callRoute() and checks its result together with the side effects:
// the INI, the device's settings file, the recorded prompts, or what was sent to the device. The
// configuration, currentDevice and the registry are shared by the whole program, so init() and
// cleanup() put back what a test may have changed.
class tst_HandleApp : public QObject
{
    Q_OBJECT

    TestSupport::AppDirScope m_dir;
    QTemporaryDir m_configHome;
    // Each message box as "type:text" in the order shown, filled by the handler set in
    // initTestCase().
    QStringList m_prompts;
    int m_answer = kNo;
    // Devices hold a pointer to this product, so a test can change it after creating the device
    // and the next route call sees the change.
    ProductInfo m_product;

    // Replaces the whole file and loads it again, so the file and the settings in memory start
    // from the same lines.
    void resetIni(const QStringList& lines)
    {
        QFile::remove(Configurations::filePath());
        QFile file(Configurations::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Setting]\n" + lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.close();
        Configurations::instance().load();
    }

private slots:
    void initTestCase()
    {
        // Has to be set before the autostart code looks for its folder, or the tests would write
        // an entry into the user's own configuration.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        m_dir.makeDir("/config/setting");
        m_dir.makeDir("/logs");
        // Takes the place of the dialog, which would wait for a click. m_answer is read when the
        // prompt appears, so a test sets it just before calling the route.
        QUIHelper::setMessageBoxHandler([this](const QString& text, int type) {
            m_prompts << QStringLiteral("%1:%2").arg(type).arg(text);
            return m_answer;
        });

        // The edition's languages over the real table.
        Engines* engines = Engines::instance();
        // The language lines below name these engines by id and type, such as "xf-asr,XF_ASR", so
        // both tables have to be changed together.
        engines->addEngine("讯飞听写", "xf-asr", QString(), QString(), Engines::XF_ASR, Engines::ASR);
        engines->addEngine("讯飞机器翻译", "xf-app", QString(), QString(), Engines::XF_TRANS, Engines::TRANS);
        engines->addEngine("百度翻译", "baidu-app", QString(), QString(), Engines::BAIDU_TRANS, Engines::TRANS);
        engines->addEngine("百度OCR", "ocr-app", QString(), QString(), Engines::BAIDU_OCR, Engines::OCR);
        Languages* languages = Languages::instance();
        languages->addLanguageSetting("英语", "ASR", 1, "xf-asr,XF_ASR");               // en_us
        languages->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "xf-asr,XF_ASR"); // no translation
        languages->addLanguageSetting("日语,XF日语", "ASR", 1, "xf-asr,XF_ASR");       // ja_jp
        languages->addLanguageSetting("英语", "TRANS", 1, "xf-app,XF_TRANS");           // en
        languages->addLanguageSetting("日语", "TRANS", 1, "baidu-app,BAIDU_TRANS");     // jp
        languages->addLanguageSetting("法语", "OCR", 1, "ocr-app,BAIDU_OCR");           // FRE
        // Confirms that the lines were accepted, so that a rejected one shows up here and not as a
        // puzzling difference in the list tests.
        QCOMPARE(languages->settingsOfCategory(Engines::ASR).size(), 3);
        QCOMPARE(languages->settingsOfCategory(Engines::TRANS).size(), 2);
    }
    void cleanupTestCase()
    {
        // The handler captures this object, so it has to be removed before the object is
        // destroyed.
        QUIHelper::setMessageBoxHandler(nullptr);
        RestServerHelper::instance()->stop();
    }
    void init()
    {
        resetIni({"Language=zh"});
        m_prompts.clear();
        m_answer = kNo;
        m_product = ProductInfo();
        // The area is global and decides whether proxy lines are listed. Tests start with 1, for
        // which proxyList() expects none, and switch to 2 where they need lines.
        RunEnv::area = 1;
        SpeedTestHelper::instance()->proxyElapses.clear();
        takeLog();
    }
    void cleanup()
    {
        // A confirmed prompt leaves a restart pending. Without this the test program itself could
        // be restarted, and the next row would find isPending() already true.
        AppRestart::cancelForTesting();
        // The device of the finished test is gone by now. Tests that expect the "no device" answer
        // rely on this being null.
        currentDevice = nullptr;
        DeviceConfigHelper::instance()->resetForTesting();
        // Keys like "p1" are used again by several tests, so a settings file left behind could
        // pass one test's values to the next.
        QDir(m_dir.filePath("/config/setting")).removeRecursively();
        m_dir.makeDir("/config/setting");
        Toast::instance()->dialog()->hide();
    }

    // --- settings -----------------------------------------------------------------

    void appSetting()
    {
        resetIni({"Language=zh", "ProxyServer=10.1.1.1:3128"});
        const CefResult result = callRoute("app/appSetting");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        const QJsonObject data = objectOf(result.data);
        // keys() is sorted and compared as a whole, so a member that is added to the answer fails
        // here as well as one that is lost.
        QCOMPARE(data.keys(), (QStringList{"cachePath", "isAutoStart", "langList", "language", "proxyServer",
                                           "version"}));
        QCOMPARE(data["cachePath"].toString(), QDir::toNativeSeparators(m_dir.filePath("/Cache")));
        QCOMPARE(data["isAutoStart"].toBool(), false);
        // No app_languages.json: the two built-in entries, only their two members.
        QCOMPARE(QJsonDocument(data["langList"].toArray()).toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"lang":"zh","langName":"中文"},{"lang":"en","langName":"English"}])"));
        QCOMPARE(data["language"].toString(), QStringLiteral("zh"));
        QCOMPARE(data["proxyServer"].toString(), QStringLiteral("10.1.1.1:3128"));
        QCOMPARE(data["version"].toString(), UpgradeHelper::instance()->version());
    }

    // "prompts" is how often the user is asked, "restart" whether a restart is pending afterwards,
    // and "ini" the full section after the call. Every row starts from Language=zh and
    // ProxyServer=old:3128.
    void setAppSetting_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QJsonObject>("ini");

        const QJsonObject zh{{"Language", "zh"}, {"ProxyServer", "old:3128"}};
        QJsonObject en = zh;
        en["Language"] = "en";
        QJsonObject clean = zh;
        clean["bCleanCache"] = "true";
        QJsonObject proxy = zh;
        proxy["ProxyServer"] = "p.example:8080";

        QTest::newRow("no parameters") << QStringList() << kYes << 1 << "" << 0 << false << zh;
        QTest::newRow("same language") << QStringList{"lang=zh"} << kYes << 0 << "{}" << 0 << false << zh;
        // The comparison with the stored language respects case: "ZH" counts as a change, is asked
        // about and is stored as written.
        QTest::newRow("language case differs")
            << QStringList{"lang=ZH"} << kNo << 0 << "{}" << 1 << false << QJsonObject{{"Language", "ZH"},
                                                                                    {"ProxyServer", "old:3128"}};
        // The new language is stored even when the user says no. The answer only decides about the
        // restart.
        QTest::newRow("new language declined") << QStringList{"lang=en"} << kNo << 0 << "{}" << 1 << false << en;
        QTest::newRow("new language confirmed") << QStringList{"lang=en"} << kYes << 0 << "{}" << 1 << true << en;
        // The presence of cleanCache counts and not its value: even "false" asks, and once
        // confirmed writes bCleanCache=true.
        QTest::newRow("clean cache false, confirmed")
            << QStringList{"cleanCache=false"} << kYes << 0 << "{}" << 1 << true << clean;
        // Unlike the language, this flag is written only after a yes, so declining leaves the INI
        // unchanged.
        QTest::newRow("clean cache declined") << QStringList{"cleanCache=1"} << kNo << 0 << "{}" << 1 << false << zh;
        // An empty value does not clear the proxy: the old one stays and the call still succeeds.
        QTest::newRow("empty proxy") << QStringList{"proxyServer="} << kYes << 0 << "{}" << 0 << false << zh;
        QTest::newRow("proxy") << QStringList{"proxyServer=p.example:8080"} << kYes << 0 << "{}" << 0 << false
                               << proxy;
        QTest::newRow("other keys only") << QStringList{"x=1"} << kYes << 0 << "{}" << 0 << false << zh;
        // The state is returned in the data and kept in the autostart folder, so the INI stays as
        // it was.
        QTest::newRow("auto start on") << QStringList{"autoStart=1"} << kYes << 0 << R"({"autoStart":true})" << 0
                                       << false << zh;
        // Also removes the entry that the row above left, because cleanup() does not touch the
        // autostart folder.
        QTest::newRow("auto start off") << QStringList{"autoStart=0"} << kYes << 0 << R"({"autoStart":false})"
                                        << 0 << false << zh;
        // Each of the two changes asks for itself, so the user sees the same question twice in one
        // call.
        QTest::newRow("language and clean cache, confirmed")
            << QStringList{"lang=en", "cleanCache=1"} << kYes << 0 << "{}" << 2 << true
            << QJsonObject{{"Language", "en"}, {"ProxyServer", "old:3128"}, {"bCleanCache", "true"}};
    }
    void setAppSetting()
    {
        QFETCH(QStringList, params);
        QFETCH(int, answer);
        QFETCH(int, code);
        QFETCH(QString, data);
        QFETCH(int, prompts);
        QFETCH(bool, restart);
        QFETCH(QJsonObject, ini);
        resetIni({"Language=zh", "ProxyServer=old:3128"});
        m_answer = answer;

        const CefResult result = callRoute("app/setAppSetting", paramsOf(params));
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, code ? QStringLiteral("请求没有参数") : QStringLiteral("执行成功"));
        QCOMPARE(result.data, data);
        QStringList expected;
        for (int i = 0; i < prompts; ++i)
            expected << QStringLiteral("1:") + kRestartText;
        QCOMPARE(m_prompts, expected);
        // Checked before cleanup() withdraws the restart, so a row sees only the outcome of its
        // own call.
        QCOMPARE(AppRestart::isPending(), restart);
        QCOMPARE(iniSetting(), ini);
    }

    // The XDG autostart entry follows the route; the change shows its toast.
    void autoStartEntry()
    {
        const QString entry = m_configHome.path() + QStringLiteral("/autostart");
        QCOMPARE(callRoute("app/setAppSetting", paramsOf({"autoStart=true"})).data,
                 QStringLiteral(R"({"autoStart":true})"));
        QVERIFY(!QDir(entry).entryList(QDir::Files).isEmpty());
        QCOMPARE(objectOf(callRoute("app/appSetting").data)["isAutoStart"].toBool(), true);
        QVERIFY(Toast::instance()->dialog()->isVisible());
        // The value is read without regard to case, and the words work as well as the 1 and 0 used
        // in setAppSetting_data().
        QCOMPARE(callRoute("app/setAppSetting", paramsOf({"autoStart=FALSE"})).data,
                 QStringLiteral(R"({"autoStart":false})"));
        QVERIFY(QDir(entry).entryList(QDir::Files).isEmpty());
        QCOMPARE(objectOf(callRoute("app/appSetting").data)["isAutoStart"].toBool(), false);
    }

    void outputMode()
    {
        const CefResult result = callRoute("app/outputMode");
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        // The order 0, 2, 1 is part of the expected answer. The labels contain )" themselves,
        // which would end an ordinary raw string, hence the j delimiter.
        QCOMPARE(result.data, QStringLiteral(R"([{"label":"兼容模式","value":"0"},)"
                                             R"j({"label":"浮窗模式(Win10和Win11)","value":"2"},)j"
                                             R"j({"label":"动态模式(Win7和Win10)","value":"1"}])j"));
    }

    // --- lists --------------------------------------------------------------------

    void apiList()
    {
        const CefResult result = callRoute("apiList");
        QCOMPARE(result.message, QStringLiteral("清单成功获取"));
        QVERIFY(result.data.endsWith('\n'));
        QStringList lines = result.data.split('\n');
        // Every line ends with a newline, the last one too, so split() leaves an empty piece at
        // the end that is no route.
        lines.removeLast();
        QCOMPARE(lines.size(), IDistributor::instance()->routes().size());
        QStringList names;
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith("Query - "), qPrintable(line));
            // A line has the form "Query - app/qrCode - 获取二维码". Section 1 is the route name, here
            // app/qrCode.
            names << line.section(QStringLiteral(" - "), 1, 1);
        }
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        // removeDuplicates() returns how many entries it dropped, so 0 means that no name is
        // listed twice.
        QCOMPARE(names.removeDuplicates(), 0);
        QVERIFY(lines.contains(QStringLiteral("Query - app/qrCode - 获取二维码")));
        const QStringList appRoutes = names.filter(QRegularExpression("^(apiList|app/)"));
        // The number of application routes, counting apiList itself. It has to be adjusted
        // whenever such a route is added or removed.
        QCOMPARE(appRoutes.size(), 18);
    }

    void langList_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QJsonArray>("items");
        // The value of 普通话 contains commas and ends with one. It is a single code and must not be
        // split or trimmed.
        const QJsonArray asr{item("英语", "en_us"), item("普通话", "zh_cn,mandarin,"), item("日语", "ja_jp")};
        const QJsonArray trans{item("英语", "en"), item("日语", "jp")};
        const QJsonArray ocr{item("法语", "FRE")};
        // Without a type the list holds all categories, in the order speech, translation, OCR. 日语
        // thus appears twice, as ja_jp and as jp.
        QJsonArray all = asr;
        for (const auto& v : trans)
            all.append(v);
        all.append(ocr.first());
        QTest::newRow("all") << QStringList() << "app/langList" << all;
        QTest::newRow("asr") << QStringList{"type=asr"} << "app/langList?type=asr" << asr;
        QTest::newRow("ASR") << QStringList{"type=ASR"} << "app/langList?type=ASR" << asr;
        QTest::newRow("TRANS") << QStringList{"type=TRANS"} << "app/langList?type=TRANS" << trans;
        QTest::newRow("trans") << QStringList{"type=trans"} << "app/langList?type=trans" << trans;
        QTest::newRow("ocr") << QStringList{"type=ocr"} << "app/langList?type=ocr" << ocr;
        // No language is set up for speech output, so the list is empty, but this is still a
        // success and not an error.
        QTest::newRow("tts") << QStringList{"type=tts"} << "app/langList?type=tts" << QJsonArray();
        // "from" matters only together with trans. Here it changes nothing and does not appear in
        // the answer's request text either.
        QTest::newRow("from without trans") << QStringList{"type=asr", "from=en_us"} << "app/langList?type=asr"
                                            << asr;
    }
    void langList()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, request);
        QFETCH(QJsonArray, items);
        const CefResult result = callRoute("app/langList", paramsOf(params));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QCOMPARE(result.request, request);
        QCOMPARE(arrayOf(result.data), items);
    }

    void langListWithoutType()
    {
        // An empty map lists everything, but once any parameter is given the type is required.
        const CefResult result = callRoute("app/langList", paramsOf({"from=en_us"}));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("参数传入错误, 请传入type"));
        QCOMPARE(result.data, QString());
    }

    // trans with from changes the device's source language instead of listing.
    void translationSource_data()
    {
        // "target" is the language translated into, and its setting decides which engine is used:
        // "en" belongs to XF_TRANS and "jp" to BAIDU_TRANS. "from" is a speech code that has to be
        // mapped to that engine's own code.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString unsupported = QStringLiteral("翻译语言不支持,设置会导致翻译无法生效!");
        // ja_jp is 日语 in the speech table. The translation table has 日语 with the code jp, so jp is
        // stored.
        QTest::newRow("counterpart") << "en" << "ja_jp" << 0 << "成功获取" << "jp";
        // With a Baidu target the source becomes "auto". The same speech language has no
        // counterpart in the next row and is refused there.
        QTest::newRow("Baidu target: auto") << "jp" << "zh_cn,mandarin," << 0 << "成功获取" << "auto";
        QTest::newRow("no counterpart") << "en" << "zh_cn,mandarin," << 1 << unsupported << "cn";
        QTest::newRow("unknown speech language") << "en" << "xx" << 1 << unsupported << "cn";
        QTest::newRow("target names no setting") << "zz" << "ja_jp" << 1 << unsupported << "cn";
    }
    void translationSource()
    {
        QFETCH(QString, target);
        QFETCH(QString, from);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        TestDevice device(DeviceContext::Pointer, "p1", &m_product);
        device.settings()->setValue("translation_toLanguage", target);
        // No successful row stores "cn", so finding it afterwards proves that a refused call left
        // the setting alone.
        device.settings()->setValue("translation_fromLanguage", QStringLiteral("cn"));

        // The mixed case of "Trans" shows that the type is matched without regard to case, while
        // the answer repeats it as it was sent.
        const CefResult result = callRoute("app/langList", paramsOf({"type=Trans", "from=" + from}));
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, QString());
        QCOMPARE(result.request, QStringLiteral("app/langList?type=Trans"));
        QCOMPARE(device.settings()->translation_fromLanguage, stored);
        QCOMPARE(device.savedSettings()["translation_fromLanguage"].toString(), stored);
    }

    void translationSourceWithoutDevice()
    {
        const CefResult result = callRoute("app/langList", paramsOf({"type=trans", "from=ja_jp"}));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("当前无设备!"));
    }

    void baiduOcr()
    {
        const CefResult list = callRoute("app/baiduOcrList");
        QCOMPARE(list.message, QStringLiteral("成功获取"));
        const QJsonArray items = arrayOf(list.data);
        // The list is the whole Baidu OCR table, not just the one OCR language that initTestCase()
        // set up.
        QCOMPARE(items.size(), Languages::instance()->paramsOfType(Engines::BAIDU_OCR).size());
        QVERIFY(items.contains(item("法语", "FRE")));
        QCOMPARE(items.first(), QJsonValue(item("自动(中英日韩)", "auto")));

        // "jp" is accepted because its translation setting uses Baidu. "en" uses XF_TRANS, which
        // also needs a source language, so it is refused with that note; "zz" names no setting at
        // all.
        QCOMPARE(callRoute("app/baiduOcrChanged", paramsOf({"to=jp"})).code, 0);
        const CefResult xf = callRoute("app/baiduOcrChanged", paramsOf({"to=en"}));
        QCOMPARE(xf.code, 1);
        QCOMPARE(xf.message,
                 QStringLiteral("Note: current translation API need to set from language, but now is en, "
                                "engine type is 3"));
        QCOMPARE(callRoute("app/baiduOcrChanged", paramsOf({"to=zz"})).code, 1);
        const CefResult none = callRoute("app/baiduOcrChanged", paramsOf({"from=en"}));
        QCOMPARE(none.code, 1);
        QCOMPARE(none.message, QStringLiteral("参数传入错误, 请传入to"));
    }

    void searchEngines()
    {
        // Both routes list the same four sites in the same order. The first gives an address that
        // ends where the search words are to be appended, the second only the host.
        const QJsonArray web = arrayOf(callRoute("app/searchEngineList").data);
        const QJsonArray hosts = arrayOf(callRoute("app/mkeySearchEngineList").data);
        QCOMPARE(web.size(), 4);
        QCOMPARE(hosts.size(), 4);
        const QStringList names{"百度", "谷歌", "雅虎", "Bing"};
        const QStringList ends{"/s?wd=", "/search?q=", "/search?p=", "/search?q="};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(web[i]["name"].toString(), names[i]);
            QCOMPARE(hosts[i]["name"].toString(), names[i]);
            const QUrl url(web[i]["url"].toString());
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QVERIFY(web[i]["url"].toString().endsWith(ends[i]));
            // The bare host of the same site.
            QCOMPARE(hosts[i]["url"].toString(), url.host());
        }
    }

    void proxyList_data()
    {
        QTest::addColumn<bool>("useProxy");
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("data");
        // A measured time of 12 appears as "(12 ms)" and -1 as "(NaN)". The lines come sorted by
        // address because they follow proxyElapses and not the configured order "b;a".
        const QString both = QStringLiteral(R"j([{"ip":"a","latency":"(12 ms)","name":"NA"},)j"
                                            R"j({"ip":"b","latency":"(NaN)","name":"NB"}])j");
        // Names belong to addresses by their position in the two configured lists: "b;a" with
        // "NB;NA" makes b NB and a NA, although a is listed first.
        QTest::newRow("named by address") << true << 2 << "NB;NA" << both;
        // The only name goes to b, the first configured address. a gets a substitute name whose
        // number is its place in the answer, so 0, and not its place in the configuration.
        QTest::newRow("one name") << true << 2 << "NB"
                                  << QStringLiteral(R"j([{"ip":"a","latency":"(12 ms)","name":"line 0"},)j"
                                                    R"j({"ip":"b","latency":"(NaN)","name":"NB"}])j");
        QTest::newRow("empty name") << true << 2 << ";NA"
                                    << QStringLiteral(R"j([{"ip":"a","latency":"(12 ms)","name":"NA"},)j"
                                                      R"j({"ip":"b","latency":"(NaN)","name":"line 1"}])j");
        QTest::newRow("no proxy product") << false << 2 << "NB;NA" << "[]";
        QTest::newRow("mainland") << true << 1 << "NB;NA" << "[]";
    }
    void proxyList()
    {
        QFETCH(bool, useProxy);
        QFETCH(int, area);
        QFETCH(QString, names);
        QFETCH(QString, data);
        Configurations::instance().setProxyList(QStringLiteral("b;a"));
        Configurations::instance().setProxyNameList(names);
        SpeedTestHelper::instance()->proxyElapses = {{"a", 12}, {"b", -1}};
        RunEnv::area = area;
        m_product.useProxy = useProxy;
        TestDevice device(DeviceContext::Pointer, "p1", &m_product);
        const CefResult result = callRoute("app/proxyList");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        QCOMPARE(result.data, data);
    }

    void proxyListWithoutDevice()
    {
        // A measured line and a matching area are not enough: the product of the current device
        // has to allow proxies, so without a device the list is empty.
        SpeedTestHelper::instance()->proxyElapses = {{"a", 12}};
        RunEnv::area = 2;
        QCOMPARE(callRoute("app/proxyList").data, QStringLiteral("[]"));
    }

    void qrCode()
    {
        // The first three cases fail alike: no device, a picture path that does not exist, and a
        // path that is a folder.
        QCOMPARE(callRoute("app/qrCode").message, QStringLiteral("执行失败"));
        TestDevice device(DeviceContext::Pointer, "p1", &m_product);
        m_product.serviceImage = m_dir.filePath("/missing.jpg");
        QCOMPARE(callRoute("app/qrCode").code, 1);
        m_product.serviceImage = m_dir.filePath("/config");
        QCOMPARE(callRoute("app/qrCode").message, QStringLiteral("执行失败"));

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        m_product.serviceImage = m_dir.filePath("/qr.jpg");
        QVERIFY(picture.save(m_product.serviceImage, "JPG"));
        const CefResult result = callRoute("app/qrCode");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("获取成功"));
        // The picture file is a JPG, but the route always hands out PNG data in Base64, so the
        // page needs to know only one format.
        const QByteArray png = QByteArray::fromBase64(objectOf(result.data)["qrCode"].toString().toLatin1());
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage decoded = QImage::fromData(png, "PNG");
        // JPEG changes pixel values slightly, so the size is what can be compared exactly.
        QCOMPARE(decoded.size(), QSize(40, 30));

        // A file that exists but cannot be decoded still reports success, with an empty qrCode. A
        // caller has to check the text and not only the code.
        m_product.serviceImage = m_dir.filePath("/broken.png");
        QVERIFY(TestSupport::writeFile(m_product.serviceImage, "not a picture"));
        const CefResult broken = callRoute("app/qrCode");
        QCOMPARE(broken.code, 0);
        QCOMPARE(broken.data, QStringLiteral(R"({"qrCode":""})"));
    }

    // --- presenter ----------------------------------------------------------------

    void choiceLists_data()
    {
        // "request" is the name in the answer, which may differ from the route that was called:
        // the subtitle route answers with a capital S.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("data");
        QTest::newRow("light") << "app/lightSetting" << "app/lightSetting"
                               << R"({"cursorColor":)" + kColours + R"(,"spotRadius":)" +
                                      sizes("100", "200", "300") + "}";
        QTest::newRow("light pen") << "app/lightPenSetting" << "app/lightPenSetting"
                                   << R"({"cursorColor":)" + kColours + R"(,"cursorSize":)" +
                                          sizes("25", "50", "100") + R"(,"magnifierRatio":[2,4],"magnifierSize":)" +
                                          sizes(R"("300*200")", R"("400*266")", R"("600*400")") +
                                          R"(,"spotRadius":)" + sizes("100", "200", "300") + "}";
        QTest::newRow("subtitle") << "app/subtitleSetting" << "app/SubtitleSetting"
                                  << R"({"backgroundcolor":)" + kColours + R"(,"subtitleFontcolor":)" + kColours +
                                         R"(,"subtitleFontsize":)" + sizes("14", "24", "30") +
                                         R"(,"transFontcolor":)" + kColours + "}";
        QTest::newRow("finger swing") << "app/fingerSwingSetting" << "app/fingerSwingSetting"
                                      << R"({"fingerLeftSwing":)" + kGestures + R"(,"fingerRightSwing":)" +
                                             kGestures + "}";
    }
    void choiceLists()
    {
        QFETCH(QString, route);
        QFETCH(QString, request);
        QFETCH(QString, data);
        // No device is created here: the choices are fixed and have to be available without one.
        const CefResult result = callRoute(route);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("操作成功"));
        QCOMPARE(result.request, request);
        QCOMPARE(result.data, data);
    }

    void setLightSetting_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("radius");
        // The route takes the colour without "#" and puts it in front before storing.
        QTest::newRow("colour") << QStringList{"cursorColor=00FF00"} << "#00FF00" << 300;
        QTest::newRow("radius") << QStringList{"spotRadius=200"} << "#FF0000" << 200;
        // Text that is no number is stored as 0 and reported as success. The old radius is not
        // kept.
        QTest::newRow("radius not a number") << QStringList{"spotRadius=abc"} << "#FF0000" << 0;
        QTest::newRow("both") << QStringList{"cursorColor=0000FF", "spotRadius=100"} << "#0000FF" << 100;
        QTest::newRow("other keys") << QStringList{"x=1"} << "#FF0000" << 300;
    }
    void setLightSetting()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, colour);
        QFETCH(int, radius);
        TestDevice device(DeviceContext::Pointer, "p1", &m_product);
        // The cast is unchecked and holds because a device of kind Pointer is created with a
        // PointerSetting record.
        auto* record = static_cast<PointerSetting*>(device.settings());
        record->setValue("mKey_cursorColor", QStringLiteral("#FF0000"));
        record->setValue("mKey_spotLightRadius", 300);

        const CefResult result = callRoute("app/setLightSetting", paramsOf(params));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("操作成功"));
        // The answer is the complete record after the change, not just the fields that were set.
        QCOMPARE(result.data, QString::fromUtf8(record->toJson(true)));
        QCOMPARE(record->mKey_cursorColor, colour);
        QCOMPARE(record->mKey_spotLightRadius, radius);
        const QJsonObject saved = device.savedSettings();
        QCOMPARE(saved["mKey_cursorColor"].toString(), colour);
        QCOMPARE(saved["mKey_spotLightRadius"].toInt(), radius);
    }

    // No device, an empty map and the records that are no presenter's.
    void setRoutesRefused_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("kind"); // -1: no device
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("light, no parameters")
            << "app/setLightSetting" << int(DeviceContext::Pointer) << QStringList() << "请求没有参数";
        QTest::newRow("swing, no parameters")
            << "app/setFingerSwingSetting" << int(DeviceContext::Pointer) << QStringList() << "请求没有参数";
        QTest::newRow("light, no device") << "app/setLightSetting" << -1 << QStringList{"spotRadius=1"}
                                          << "当前无设备!";
        QTest::newRow("swing, no device") << "app/setFingerSwingSetting" << -1 << QStringList{"left=1"}
                                          << "当前无设备!";
        QTest::newRow("light, mouse") << "app/setLightSetting" << int(DeviceContext::Mouse)
                                      << QStringList{"spotRadius=1", "cursorColor=000000"}
                                      << "当前设备不支持灯光设置!";
        QTest::newRow("swing, mouse") << "app/setFingerSwingSetting" << int(DeviceContext::Mouse)
                                      << QStringList{"left=5"} << "当前设备不支持单指滑动设置!";
        // Having presenter settings is not enough: finger swings exist only on the pod mouse, so a
        // pointer is refused as well.
        QTest::newRow("swing, pointer") << "app/setFingerSwingSetting" << int(DeviceContext::Pointer)
                                        << QStringList{"left=5", "right=6"} << "当前设备不支持单指滑动设置!";
    }
    void setRoutesRefused()
    {
        QFETCH(QString, route);
        QFETCH(int, kind);
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        // Stays null for kind -1, so no device is ever created and the route finds currentDevice
        // empty, as cleanup() left it.
        std::unique_ptr<TestDevice> device;
        QByteArray before;
        if (kind >= 0) {
            device = std::make_unique<TestDevice>(kind, "d1", &m_product);
            before = device->settings()->toJson(true);
        }
        const CefResult result = callRoute(route, paramsOf(params));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, QString());
        if (device) {
            // A refusal must leave no trace: the record is the same as before, no settings file
            // was written and nothing went to the device.
            QCOMPARE(device->settings()->toJson(true), before);
            QVERIFY(device->savedSettings().isEmpty());
            QCOMPARE(device->listener->sent, QStringList());
        }
    }

    // The pod mouse's gestures go to the device through the BLE plug-in and into
    // its settings file.
    void fingerSwingReachesTheDevice()
    {
        // The plug-in has to be in the application folder before init() runs, because that is when
        // the monitor loads it and provides helper().
        QVERIFY(QFile::copy(QStringLiteral(VASQUEN_PLUGIN), m_dir.filePath(QStringLiteral("/libVasquen.so"))));
        BlueToothMonitor::instance()->init();
        QObject* helper = BlueToothMonitor::instance()->helper();
        QVERIFY(helper);
        // The plug-in's functions are reached by name through Qt's meta-object system, so a
        // renamed one fails only when the test runs, not when it is built.
        QVERIFY(QMetaObject::invokeMethod(helper, "useScriptedRadio", Q_ARG(bool, true)));
        const QString id = QStringLiteral("BluetoothLE#BluetoothLEc0:ff:ee:00:00:01-aa:bb:cc:dd:ee:07");
        PodDevice device(QStringLiteral("bluetooth-Pod-aabbccddee07"), id);
        auto* record = dynamic_cast<PodMouseSetting*>(device.context->settings);
        QVERIFY(record);
        // Gives the left swing a value other than 0, so the check after the call shows that
        // setting only the right one leaves the left alone.
        record->setValue("m_fingerLeftSwing", 2);

        const CefResult result = callRoute("app/setFingerSwingSetting", paramsOf({"right=5"}));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("操作成功"));
        QCOMPARE(result.data, QString::fromUtf8(record->toJson(true)));
        QCOMPARE(record->m_fingerRightSwing, 5);
        QCOMPARE(record->m_fingerLeftSwing, 2);
        QCOMPARE(device.savedSettings()["m_fingerRightSwing"].toInt(), 5);
        QByteArrayList writes;
        QVERIFY(QMetaObject::invokeMethod(helper, "writesTo", Q_RETURN_ARG(QByteArrayList, writes),
                                          Q_ARG(QString, id)));
        // One write for the one gesture that was given. Compared with the writes further down, the
        // third byte tells left (c0) from right (c1) and the last byte is the gesture's value.
        QCOMPARE(writes, QByteArrayList{QByteArray::fromHex("0a03c105")});

        // The same value again: the gesture goes out, the file stays as it was.
        QFile::remove(DeviceConfigHelper::settingFilePath(device.context->device->key));
        QCOMPARE(callRoute("app/setFingerSwingSetting", paramsOf({"right=5", "left=x"})).code, 0);
        // "x" is no number and becomes 0, the value of 无, so the earlier left gesture 2 is
        // switched off rather than kept.
        QCOMPARE(record->m_fingerLeftSwing, 0);
        QVERIFY(QMetaObject::invokeMethod(helper, "writesTo", Q_RETURN_ARG(QByteArrayList, writes),
                                          Q_ARG(QString, id)));
        // writesTo() returns everything since the start, so mid(1) skips the write of the first
        // call. The left gesture goes out before the right one, although the right was given
        // first.
        QCOMPARE(writes.mid(1), (QByteArrayList{QByteArray::fromHex("0a03c000"), QByteArray::fromHex("0a03c105")}));
        QCOMPARE(device.savedSettings()["m_fingerLeftSwing"].toInt(), 0);
        QMetaObject::invokeMethod(helper, "clearScript");
    }

    // --- local REST server --------------------------------------------------------

    void requestNamesOverRest_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("request");
        QTest::newRow("subtitle") << QByteArray("/api/app/subtitleSetting") << "app/SubtitleSetting";
        QTest::newRow("tts languages") << QByteArray("/api/app/langList?type=tts") << "app/langList?type=tts";
        QTest::newRow("all languages") << QByteArray("/api/app/langList") << "app/langList";
    }
    void requestNamesOverRest()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, request);
        // The server is started by the first row and kept for the others. Port 0 lets the system
        // choose a free port, so the real one has to be asked from Port().
        if (!Server::RestServer::IsStarted()) {
            Configurations::instance().restServerPort = 0;
            RestServerHelper::instance()->start();
            QVERIFY(Server::RestServer::IsStarted());
        }
        const int port = Server::RestServer::Port();
        const HttpAnswer answer = exchange(port, requestText("GET", target, port));
        QCOMPARE(answer.status, 200);
        // The route's answer is JSON inside a string in the "data" member of the server's own
        // JSON, so it has to be parsed twice.
        const QJsonObject reply =
            objectOf(QJsonDocument::fromJson(answer.body).object()["data"].toString());
        QCOMPARE(reply["code"].toInt(), 0);
        // A REST client sees the name that the handler gave its result, such as
        // app/SubtitleSetting, and not the path it asked for.
        QCOMPARE(reply["request"].toString(), request);
    }
};

CORVANE_TEST_GUI_MAIN(tst_HandleApp)
#include "tst_handleapp.moc"
