// The gaming-mouse routes on a real GameDevListener over the loopback HID
// backend: every change checked against the 64 bytes written to the mouse,
// the reading routes against scripted configuration reports, the key
// assignments with "custom_key" in the device's settings file, the reset with
// a silent mouse, and the refusals that send nothing.
#include "AppDirScope.h"
#include "DeviceRouteFixture.h"
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "RawHttp.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "util/RestServerHelper.h"
#include "util/restserver/RestServer.h"

#include <QJsonArray>

#include <functional>
#include <memory>

using namespace MonitorTest;
using BridgeTest::callRoute;
using BridgeTest::objectOf;
using BridgeTest::paramsOf;
using TestSupport::ScriptedHidDevice;

using ReportEdit = std::function<void(QByteArray&)>;
// QTest stores a data column as a QVariant, so the function type needs a metatype before addColumn
// and QFETCH can use it. The macro specialises a Qt template and has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(ReportEdit)

namespace {

const QByteArray gamePath = "/dev/hidraw-game";

// Report rate 2, sleep timer 3, DPI 5, idle 1, lighting and motion wake on,
// no custom keys, DPI levels 0-5, effect 0x03, zones 0x31.. (speed 3).
QByteArray baseReport()
{
    // Bytes not set below stay zero. The report must keep its 64 bytes, since configWrite cuts a
    // fixed range out of it.
    QByteArray r(64, '\0');
    r[2] = 1;
    r[3] = 0x10;
    // 0xAE packs three list positions: bits 0-1 hold 2 (rate 250), bits 2-4 hold 3 (sleep timer
    // 20) and bits 5-7 hold 5 (DPI 1800).
    r[6] = char(0xAE);
    // 0x0D is idle position 1 in bits 0-1 (60), lighting on in bit 2 and motion wake on in bit 3.
    r[7] = 0x0D;
    // One bit per key, bit 0 for key1. A clear bit means the key has its factory function,
    // whatever the settings file stores for it.
    r[8] = 0x00;
    // Two bytes per key from byte 9 on, so the six keys take bytes 9 to 20. The values 0x49 to
    // 0x58 all differ, so a pair written to the wrong place shows in the comparison.
    for (int i = 9; i <= 24; ++i)
        r[i] = char(0x40 + i);
    // One bit per DPI level: 0x3F selects positions 0 to 5 of the eight.
    r[26] = 0x3F;
    r[27] = 0x03;
    // Seven zone bytes, 0x21 to 0x27. The high nibble is the speed position; the low nibble
    // differs per zone, so a speed change that does not keep it is noticed.
    for (int i = 0; i < 7; ++i)
        r[32 + i] = char(0x21 + i);
    return r;
}

// Gives a fresh base report with one edit applied. An empty function is allowed and leaves the
// base as it is, which the data rows use as "none".
QByteArray edited(const ReportEdit& edit)
{
    QByteArray r = baseReport();
    if (edit)
        edit(r);
    return r;
}

// The configuration write of a report: header, byte 3 minus 2, bytes 6.. one
// place down, a zero last byte.
QByteArray configWrite(const QByteArray& report)
{
    // The lengths add up to 64: 4 header bytes, 1 for byte 3 less 2 (0x10 becomes 0x0E), 58 from
    // byte 6 on, and the closing zero. Report byte 6 thus lands at position 5 of the write. The
    // sum holds only for a 64-byte report.
    return QByteArray::fromHex("0055aa02") + char(report[3] - 2) + report.mid(6, 58) + char(0);
}

// The mouse family factory, with the real mouse logic (and so a MouseSetting).
class GameFactory : public MouseFamilyFactory
{
public:
    // The context is completed in place. It keeps a pointer to this factory, so the factory has to
    // outlive each device made through it; as a member of the test class it does. plugIn later
    // passes the logic made here to initDeviceSetting.
    void createDevice(DeviceContext* context) override
    {
        context->factory = this;
        context->setDeviceType(DeviceContext::Mouse);
        context->logic = new MouseDevice(context);
    }
};

} // namespace

// Each test plugs in one scripted mouse with plugIn, calls a route by name and then looks at the
// backend's record of writes, the route's answer or the settings. Routes act on the global
// currentDevice, which plugIn sets and cleanup clears. QTest runs init and cleanup around each
// data row, so no row sees the writes or settings of the one before.
class tst_HandleGame : public QObject
{
    Q_OBJECT

    GameFactory m_factory;
    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    std::unique_ptr<HidBench> m_bench;
    GameDevListener* m_listener = nullptr;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        // The product is registered once for the whole run, with the same vendor and product ids
        // as the entry in plugIn. The two places have to change together, or the scan finds no
        // mouse for this factory.
        m_factory.addProduct(QStringLiteral("Gaming Mouse"), hidEntry(0x046D, 0x00BA, -1, 100));
    }
    void init()
    {
        // The directory scope comes first, so that the configuration is loaded, and the setting
        // folder made, inside the test's own directory.
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        m_dir->makeDir("/config/setting");
        m_bench = std::make_unique<HidBench>();
    }
    void cleanup()
    {
        // currentDevice points at the context of the bench's listener, so it is cleared before the
        // bench goes. The settings helper is reset while its directory still exists, and the
        // directory is removed last.
        currentDevice = nullptr;
        m_bench.reset();
        m_listener = nullptr;
        DeviceConfigHelper::instance()->resetForTesting();
        m_dir.reset();
    }

    // Without a device, and with a device of another listener, every route
    // answers code 1 and nothing is written.
    void refusedWithoutGamingMouse()
    {
        const QStringList routes = {"device/rptRateIx", "device/setRptRateIx", "device/keyBoard",
                                    "device/setKeyBoard", "device/reset", "device/setCurrentDpi"};
        for (const QString& route : routes) {
            // One parameter list serves the whole set of routes, valid for the rate and the key
            // route alike, so that the answer can only come from the missing device and not from a
            // missing parameter.
            const CefResult r = callRoute(route, paramsOf({"rpt=250", "key3=复制"}));
            QCOMPARE(r.code, 1);
            QCOMPARE(r.message, QStringLiteral("当前无设备!"));
            QCOMPARE(r.request, route);
        }
        // Creating this device changes the refusal from "no device" to "not a gaming mouse". It is
        // a mouse by type too, so the type alone does not let a route through; the listener
        // decides.
        BridgeTest::TestDevice other(DeviceContext::Mouse, QStringLiteral("other-mouse"));
        for (const QString& route : routes) {
            const CefResult r = callRoute(route, paramsOf({"rpt=250"}));
            QCOMPARE(r.code, 1);
            QCOMPARE(r.message, QStringLiteral("当前设备不是游戏鼠标!"));
        }
        // The other listener records what it is asked to send. An empty record shows that the
        // routes refused before passing anything on.
        QVERIFY(other.listener->sent.isEmpty());
    }

    // Each change writes the whole configuration once, with its bits changed.
    void changesWriteTheReport_data()
    {
        QTest::addColumn<ReportEdit>("start");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<ReportEdit>("change");

        // An empty function as "start" means the unchanged base report. The "change" column must
        // not be empty, because the test calls it without a check and an empty std::function
        // throws.
        const ReportEdit none;
        // Replaces only the two rate bits: 0xAE without them is 0xAC, so position 2 gives 0xAE
        // again and position 0 gives 0xAC. The rate 250 row therefore asks for the value already
        // set and still expects one write.
        const auto byte6 = [](int bits) { return ReportEdit([bits](QByteArray& r) { r[6] = char((0xAE & ~0x03) | bits); }); };
        QTest::newRow("report rate 250") << none << "device/setRptRateIx" << QStringList{"rpt=250"} << byte6(2);
        QTest::newRow("report rate 300 is 1000") << none << "device/setRptRateIx" << QStringList{"rpt=300"} << byte6(0);
        QTest::newRow("report rate not a number") << none << "device/setRptRateIx" << QStringList{"rpt=fast"}
                                                  << byte6(0);
        // 180 is position 3 of 10, 60, 120, 180. Bits 0-1 go from 1 to 3, so 0x0D becomes 0x0F and
        // both switches stay on.
        QTest::newRow("idle time 180") << none << "device/setIdleTime" << QStringList{"idleTime=180"}
                                       << ReportEdit([](QByteArray& r) { r[7] = 0x0F; });
        // 40 is position 7 of the sleep list. Bits 2-4 become 111, which turns 0xAE into 0xBE with
        // rate and DPI kept.
        QTest::newRow("sleep timer 40") << none << "device/selSleepTmr" << QStringList{"timer=40"}
                                        << ReportEdit([](QByteArray& r) { r[6] = char(0xBE); });
        // 2400 is position 7, so the top three bits are all set: 0xAE becomes 0xEE. A value not in
        // the list falls back to position 0, which clears those bits and leaves 0x0E.
        QTest::newRow("current DPI 2400") << none << "device/setCurrentDpi" << QStringList{"currentDpi=2400"}
                                          << ReportEdit([](QByteArray& r) { r[6] = char(0xEE); });
        QTest::newRow("current DPI unknown is 800") << none << "device/setCurrentDpi" << QStringList{"currentDpi=7"}
                                                    << ReportEdit([](QByteArray& r) { r[6] = 0x0E; });
        // Off is "false" in either case, "0" or an empty value; clearing bit 3 turns 0x0D into
        // 0x05. The rows below show that other text, such as "yes", counts as on.
        for (const char* off : {"false", "FALSE", "0", ""})
            QTest::newRow(qPrintable(QStringLiteral("motion wake off '%1'").arg(off)))
                << none << "device/setSleepEn" << QStringList{QStringLiteral("isOpen=%1").arg(off)}
                << ReportEdit([](QByteArray& r) { r[7] = 0x05; });
        for (const char* on : {"true", "1", "yes"})
            QTest::newRow(qPrintable(QStringLiteral("motion wake on '%1'").arg(on)))
                << ReportEdit([](QByteArray& r) { r[7] = 0x05; }) << "device/setSleepEn"
                << QStringList{QStringLiteral("isOpen=%1").arg(on)} << ReportEdit([](QByteArray& r) { r[7] = 0x0D; });
        QTest::newRow("lighting off") << none << "device/setLightingOnOff" << QStringList{"isOpen=0"}
                                      << ReportEdit([](QByteArray& r) { r[7] = 0x09; });
        // 800, 1600 and 2400 are positions 0, 4 and 7, so the byte is 0x01 + 0x10 + 0x80 = 0x91.
        // The empty entry between the commas is skipped and selects no level.
        QTest::newRow("DPI levels 800,1600,,2400") << none << "device/setDpList"
                                                   << QStringList{"sleectList=800,1600,,2400"}
                                                   << ReportEdit([](QByteArray& r) { r[26] = char(0x91); });
        // An empty list is a valid request that clears the levels. It differs from a missing
        // "sleectList" parameter, which is refused in refusalsSendNothing_data.
        QTest::newRow("DPI levels empty") << none << "device/setDpList" << QStringList{"sleectList="}
                                          << ReportEdit([](QByteArray& r) { r[26] = 0; });

        // In the effect byte, bit 4 marks the static effect and the low bits then hold the colour:
        // 0x12 is static with colour position 2, blue. With bit 4 clear the low bits name the
        // moving effect, 0x03 being the marquee.
        const auto effect = [](int value) { return ReportEdit([value](QByteArray& r) { r[27] = char(value); }); };
        QTest::newRow("static blue from 0x03") << effect(0x03) << "device/setLightingEffect"
                                               << QStringList{"effect=静态灯效", "color=blue"} << effect(0x12);
        QTest::newRow("marquee from 0x12") << effect(0x12) << "device/setLightingEffect"
                                           << QStringList{"effect=跑马灯"} << effect(0x03);
        // A colour sent alone replaces the low bits and leaves bit 4 as it was: purple, position
        // 3, makes 0x13 from 0x12 and 0x03 from 0x01.
        QTest::newRow("purple from 0x12") << effect(0x12) << "device/setLightingEffect"
                                          << QStringList{"color=purple"} << effect(0x13);
        QTest::newRow("purple from 0x01") << effect(0x01) << "device/setLightingEffect"
                                          << QStringList{"color=purple"} << effect(0x03);
        QTest::newRow("static alone is red") << effect(0x03) << "device/setLightingEffect"
                                             << QStringList{"effect=静态灯效"} << effect(0x10);
        // The top three bits are carried over from the report. Breathing is moving effect 0, so
        // 0xE3 becomes 0xE0, and the blue sent along with it has no influence.
        QTest::newRow("high bits kept") << effect(0xE3) << "device/setLightingEffect"
                                        << QStringList{"effect=呼吸灯", "color=blue"} << effect(0xE0);

        // Puts the speed in the high nibble and keeps each zone's low nibble: speed 1 gives 0x11
        // to 0x17. A speed text outside the list gives position 0, so 0x01 to 0x07.
        const auto zones = [](int high) {
            return ReportEdit([high](QByteArray& r) {
                for (int i = 0; i < 7; ++i)
                    r[32 + i] = char((high << 4) | ((0x21 + i) & 0x0F));
            });
        };
        QTest::newRow("speed middle") << none << "device/setLightingSppedt" << QStringList{"spped=中"} << zones(1);
        QTest::newRow("speed unknown is low") << none << "device/setLightingSppedt" << QStringList{"spped=快"}
                                              << zones(0);
        QTest::newRow("lighting reset") << none << "device/resetLightingEffect" << QStringList()
                                        << ReportEdit([](QByteArray& r) {
                                               // Unlike a speed change, the lighting reset
                                               // overwrites both nibbles, so the seven zones end up
                                               // with the same value.
                                               for (int i = 0; i < 7; ++i)
                                                   r[32 + i] = 0x25;
                                           });

        // Index counts from 0 while the routes count from key1. For key3, index 2, the mask bit is
        // 0x04 and the two code bytes are 13 and 14; the mask is added to, so keys already custom
        // stay so.
        const auto key = [](int index, int low, int high) {
            return ReportEdit([=](QByteArray& r) {
                r[8] = char(r[8] | (1 << index));
                r[9 + 2 * index] = char(low);
                r[10 + 2 * index] = char(high);
            });
        };
        QTest::newRow("key3 copy") << none << "device/setKeyBoard" << QStringList{"key3=复制"} << key(2, 0x51, 0x06);
        QTest::newRow("key6 play/pause") << none << "device/setKeyBoard" << QStringList{"key6=播放_暂停"}
                                         << key(5, 0x90, 0xCD);
        // Key names match in any letter case, and so does the function: "dpi" finds the DPI entry.
        // The next row addresses a key by its factory name instead, the middle key being key3.
        QTest::newRow("KEY2 dpi") << none << "device/setKeyBoard" << QStringList{"KEY2=dpi"} << key(1, 0xD0, 0x00);
        QTest::newRow("middle key as back") << none << "device/setKeyBoard" << QStringList{"中键=后退"}
                                            << key(2, 0x10, 0x08);
        QTest::newRow("key1 empty is left") << none << "device/setKeyBoard" << QStringList{"key1="}
                                            << key(0, 0x10, 0x01);
        // A function is found by part of its name, and the first match in the list wins. The
        // single character is in several names, so key4 gets the left button, the same codes as
        // the empty text for key1.
        QTest::newRow("key4 part of a name") << none << "device/setKeyBoard" << QStringList{"key4=键"}
                                             << key(3, 0x10, 0x01);
        QTest::newRow("key5 show desktop") << none << "device/setKeyBoard" << QStringList{"key5=桌面"}
                                           << key(4, 0x58, 0x07);
        QTest::newRow("key2 paste") << none << "device/setKeyBoard" << QStringList{"key2=粘贴"} << key(1, 0x51, 0x19);
    }
    void changesWriteTheReport()
    {
        QFETCH(ReportEdit, start);
        QFETCH(QString, route);
        QFETCH(QStringList, params);
        QFETCH(ReportEdit, change);
        // The start edit is in the report the mouse sends when plugged in. The route then has to
        // build its write from what the listener decoded, not from defaults.
        plugIn(edited(start));
        const CefResult r = callRoute(route, paramsOf(params));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("操作成功"));
        QCOMPARE(r.data, QString());
        QByteArray expected = edited(start);
        change(expected);
        // Plugging in already causes two writes, which are skipped here. What remains must be
        // exactly the one configuration write of the route.
        const QList<QByteArray> writes = m_bench->backend.writes(gamePath).mid(2);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].toHex(), configWrite(expected).toHex());
    }

    // Refusals answer code 1 and write nothing; the lighting switch answers
    // success and changes nothing.
    void refusalsSendNothing_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString none = "请求没有参数";
        const QString invalid = "请求中没有带有效参数";
        QTest::newRow("idle time without parameters") << "device/setIdleTime" << QStringList() << 1 << none;
        QTest::newRow("idle time, other key") << "device/setIdleTime" << QStringList{"x=1"} << 1 << none;
        QTest::newRow("sleep timer, other key") << "device/selSleepTmr" << QStringList{"x=1"} << 1 << invalid;
        QTest::newRow("report rate without parameters") << "device/setRptRateIx" << QStringList() << 1 << none;
        QTest::newRow("report rate, other key") << "device/setRptRateIx" << QStringList{"x=1"} << 1 << invalid;
        QTest::newRow("motion wake without parameters") << "device/setSleepEn" << QStringList() << 1 << none;
        QTest::newRow("effect, other key") << "device/setLightingEffect" << QStringList{"x=1"} << 1 << invalid;
        QTest::newRow("effect without parameters") << "device/setLightingEffect" << QStringList() << 1 << none;
        QTest::newRow("speed without parameters") << "device/setLightingSppedt" << QStringList() << 1 << invalid;
        QTest::newRow("DPI list, other key") << "device/setDpList" << QStringList{"x=1"} << 1 << invalid;
        QTest::newRow("current DPI missing") << "device/setCurrentDpi" << QStringList{"x=1"} << 1 << invalid;
        QTest::newRow("key without parameters") << "device/setKeyBoard" << QStringList() << 1 << none;
        QTest::newRow("unknown key") << "device/setKeyBoard" << QStringList{"key7=复制"} << 1 << "请求参数错误";
        // The one row with code 0: the route reports success for the lighting switch although it
        // neither writes nor stores anything.
        QTest::newRow("lighting switch") << "device/setKeyBoard" << QStringList{"key2=灯光切换"} << 0 << "操作成功";
    }
    void refusalsSendNothing()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, params);
        QFETCH(int, code);
        QFETCH(QString, message);
        plugIn(baseReport());
        // Taken after plugIn, because the settings object exists only from then on. Comparing it
        // afterwards shows that a refused key does not reach the settings file's data either.
        const QString before = m_listener->context()->settings->getValue("custom_key").toString();
        const CefResult r = callRoute(route, paramsOf(params));
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        // Two is the number of writes that plugging in causes, so the route itself has added none.
        QCOMPARE(m_bench->backend.writes(gamePath).size(), 2);
        QCOMPARE(m_listener->context()->settings->getValue("custom_key").toString(), before);
    }

    // The reading routes answer from the decoded report.
    void readsTheReport_data()
    {
        QTest::addColumn<ReportEdit>("report");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("data");
        const ReportEdit none;
        // The data is compared as text. QJsonObject writes its members in sorted order, so the
        // expected strings must be in that order too.
        QTest::newRow("report rate") << none << "device/rptRateIx" << R"({"rpt":250,"rptList":[1000,500,250,125]})";
        QTest::newRow("idle time") << none << "device/idleTime" << R"({"idleTime":60,"idleTimeList":[10,60,120,180]})";
        QTest::newRow("sleep timer") << none << "device/sleepTmr"
                                     << R"({"sleepList":[5,10,15,20,25,30,35,40],"timer":20})";
        QTest::newRow("motion wake") << none << "device/sleepEn" << R"({"isOpen":true})";
        QTest::newRow("lighting off") << ReportEdit([](QByteArray& r) { r[7] = 0x09; }) << "device/lightingOnOff"
                                      << R"({"isOpen":false})";
        // The current DPI comes from byte 6, position 5 or 1800, and the selected levels from byte
        // 26. The two are independent: 1800 is current here although 0x91 does not select it.
        QTest::newRow("DPI") << ReportEdit([](QByteArray& r) { r[26] = char(0x91); }) << "device/dpiList"
                             << R"({"currentDpi":1800,"dpiList":[800,1000,1200,1400,1600,1800,2000,2400],)"
                                R"("sleectList":[800,1600,2400]})";
        const QString lists = R"("colorList":["red","green","blue","purple"],)";
        const QString effects = R"("effectList":["静态灯效","呼吸灯","幻彩灯","七彩流光","跑马灯"])";
        QTest::newRow("static blue") << ReportEdit([](QByteArray& r) { r[27] = 0x12; }) << "device/lightingEffect"
                                     << R"({"color":"blue",)" + lists + R"("effect":"静态灯效",)" + effects + "}";
        // A moving effect has no colour of its own in the byte, and the route answers green for
        // it. The next row shows that a number past the effects gives an empty effect name rather
        // than an error.
        QTest::newRow("flowing colours") << ReportEdit([](QByteArray& r) { r[27] = 0x02; }) << "device/lightingEffect"
                                         << R"({"color":"green",)" + lists + R"("effect":"七彩流光",)" + effects + "}";
        QTest::newRow("effect past the list") << ReportEdit([](QByteArray& r) { r[27] = 0x07; })
                                              << "device/lightingEffect"
                                              << R"({"color":"green",)" + lists + R"("effect":"",)" + effects + "}";
        // Only the first zone is changed, the others keep speed 2, so the answer shows that the
        // speed is read from byte 32 alone.
        QTest::newRow("speed middle") << ReportEdit([](QByteArray& r) { r[32] = 0x15; }) << "device/lightingSppedt"
                                      << R"({"speed":"中","speedList":["低","中","高"]})";
        // Speed 3 has no entry in the list of three. The "speed" member is then left out, not sent
        // empty.
        QTest::newRow("speed beyond the list") << ReportEdit([](QByteArray& r) { r[32] = 0x35; })
                                               << "device/lightingSppedt"
                                               << R"({"speedList":["低","中","高"]})";
    }
    void readsTheReport()
    {
        QFETCH(ReportEdit, report);
        QFETCH(QString, route);
        QFETCH(QString, data);
        plugIn(edited(report));
        const CefResult r = callRoute(route);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("操作成功"));
        QCOMPARE(r.data, data);
    }

    // A key given a function: the mouse's answer marks it custom and the
    // stored position names it; the settings file holds the positions.
    void keyAssignmentsRoundTrip()
    {
        plugIn(baseReport());
        QCOMPARE(objectOf(callRoute("device/keyBoard").data).value("key3").toString(), QStringLiteral("中键"));
        QCOMPARE(callRoute("device/setKeyBoard", paramsOf({"key3=复制"})).code, 0);
        // The scripted mouse does not apply writes, so its confirmation is made up by hand: mask
        // bit 2 for key3 and the code pair for copy in bytes 13 and 14.
        QByteArray answer = baseReport();
        answer[8] = 0x04;
        answer[13] = 0x51;
        answer[14] = 0x06;
        m_bench->backend.queueReport(gamePath, answer);
        // The listener takes in the report on its own time, so the test waits for the decoded mask
        // before asking for the names.
        QTRY_COMPARE(m_listener->config().customKeyMask, 0x04);

        const QJsonObject keys = objectOf(callRoute("device/keyBoard").data);
        QCOMPARE(keys.value("key3").toString(), QStringLiteral("复制"));
        QCOMPARE(keys.value("key1").toString(), QStringLiteral("左键"));
        QCOMPARE(keys.value("key6").toString(), QStringLiteral("DPI切换"));
        QCOMPARE(keys.value("keyList").toArray().size(), 11);
        QFile file(DeviceConfigHelper::settingFilePath(m_listener->context()->device->key));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Copy is position 7 of the 11 functions, stored at index 2 for key3. Only the position is
        // kept in the file, so a change in the order of the function list changes what stored
        // files mean.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("custom_key").toString(),
                 QStringLiteral("[0,0,7,0,0,0]"));
    }

    // What "device/keyBoard" makes of the stored positions and the mask.
    void keyNamesFromMaskAndStore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("names");
        const QStringList factory = {"左键", "右键", "中键", "后退", "前进", "DPI切换"};
        // A name comes from the store only if the key's mask bit is set, otherwise it is the
        // factory name. Mask 0x00 therefore hides the stored 7.
        QTest::newRow("stored but not custom") << "[7,0,0,0,0,0]" << 0x00 << factory;
        QTest::newRow("custom key 1") << "[7,0,0,0,0,0]" << 0x01
                                      << QStringList{"复制", "右键", "中键", "后退", "前进", "DPI切换"};
        QTest::newRow("empty store, all custom") << "" << 0x3F << QStringList{"左键", "左键", "左键", "左键", "左键", "左键"};
        // A store without exactly six entries is not used in part: the five nines count for
        // nothing and each custom key reads as position 0, the left button.
        QTest::newRow("five entries") << "[9,9,9,9,9]" << 0x3F << QStringList{"左键", "左键", "左键", "左键", "左键", "左键"};
        // Mask 0x21 marks key1 and key6. Position 11 is one past the last of the 11 functions, so
        // key1 has no name; position 9 gives key6 play/pause.
        QTest::newRow("position past the list") << "[11,0,0,0,0,9]" << 0x21
                                                << QStringList{"", "右键", "中键", "后退", "前进", "播放_暂停"};
    }
    void keyNamesFromMaskAndStore()
    {
        QFETCH(QString, stored);
        QFETCH(int, mask);
        QFETCH(QStringList, names);
        plugIn(edited([mask](QByteArray& r) { r[8] = char(mask); }));
        // The store is set behind the route's back and after plugIn, which is where the settings
        // object is put in place.
        m_listener->context()->settings->setValue("custom_key", stored);
        const QJsonObject keys = objectOf(callRoute("device/keyBoard").data);
        for (int n = 0; n < 6; ++n) {
            const QString member = QStringLiteral("key%1").arg(n + 1);
            // An empty expected name means that the member must be missing from the answer, not
            // present with an empty text.
            QCOMPARE(keys.contains(member), !names[n].isEmpty());
            QCOMPARE(keys.value(member).toString(), names[n]);
        }
    }

    // Storing into a text that is not six entries starts from six zeros.
    void saveKeyArrRepairsTheStore()
    {
        plugIn(baseReport());
        m_listener->context()->settings->setValue("custom_key", "not json");
        // The key is addressed by its factory name, forward being key5, and the function by part
        // of its name. Position 9 therefore lands at index 4 of the six fresh zeros.
        QCOMPARE(callRoute("device/setKeyBoard", paramsOf({"前进=播放"})).code, 0);
        QCOMPARE(m_listener->context()->settings->getValue("custom_key").toString(), QStringLiteral("[0,0,0,0,9,0]"));
    }

    // The reset writes its command and returns even when the mouse is silent
    // (the silent mouse never answers: a reset that waited for it would not
    // return); an answer is decoded for the reading routes.
    void resetReadsTheAnswer()
    {
        plugIn(baseReport());
        // Empties the log, so that the line counted below can only come from this reset.
        TestSupport::takeLog();
        QCOMPARE(callRoute("device/reset").code, 0);
        QStringList log;
        // The route may return before the missing answer is logged, so the line is waited for. The
        // list collects the lines over the repeated tries.
        QTRY_COMPARE(TestSupport::linesSoFar(log, "resetDevice: no answer from the device"),
                     1);
        QCOMPARE(m_bench->backend.writes(gamePath).last(), QByteArray::fromHex("0055aa04"));

        // The answer is queued before the reset is called, so it is ready when the reset looks for
        // one.
        m_bench->backend.queueReport(gamePath, edited([](QByteArray& r) {
                                         for (int i = 0; i < 7; ++i)
                                             r[32 + i] = 0x25;
                                     }));
        QCOMPARE(callRoute("device/reset").code, 0);
        QCOMPARE(objectOf(callRoute("device/lightingSppedt").data).value("speed").toString(), QStringLiteral("高"));
    }

    // The reset's answer reaches the reset also while the listener is in a
    // read of its own, for a change the mouse did not answer: the reset goes
    // through the listener, the one reader of the mouse.
    void resetWhileTheListenerReads()
    {
        plugIn(baseReport());
        const QStringList speeds = {"低", "中", "高"};
        for (int i = 0; i < speeds.size(); ++i) {
            // The mouse does not answer this change, which leaves the listener waiting in its
            // read. The short wait after it gives the listener time to get there before the reset
            // arrives.
            QCOMPARE(callRoute("device/setRptRateIx", paramsOf({"rpt=250"})).code, 0);
            QTest::qWait(20);
            // The answer is tied to the reset command, not queued, so the listener's earlier read
            // cannot take it. Each round answers with another speed (0x05, 0x15, 0x25), so a value
            // left from the round before would not pass.
            m_bench->backend.answerWrites(gamePath, QByteArray::fromHex("0055aa04"), edited([i](QByteArray& r) {
                                              for (int z = 0; z < 7; ++z)
                                                  r[32 + z] = char((i << 4) | 0x05);
                                          }),
                                          30);
            TestSupport::takeLog();
            QCOMPARE(callRoute("device/reset").code, 0);
            const QStringList log = TestSupport::takeLog();
            QCOMPARE(TestSupport::countLines(log, "resetDevice: no answer"), 0);
            QCOMPARE(TestSupport::countLines(log, "resetDevice buf: "), 1);
            QCOMPARE(objectOf(callRoute("device/lightingSppedt").data).value("speed").toString(), speeds[i]);
        }
    }

    // The same routes over the local REST server, on its own thread.
    void overTheRestServer()
    {
        plugIn(baseReport());
        // Port 0 lets the system pick a free port, so the real number can be asked for only after
        // the start.
        Configurations::instance().restServerPort = 0;
        RestServerHelper::instance()->start();
        QVERIFY(Server::RestServer::IsStarted());
        const int port = Server::RestServer::Port();
        // The answer is nested: the HTTP body is an object whose "data" is a text, and that text
        // is again JSON with the route's code and its own "data" text. This opens the first two
        // layers; the callers read the third.
        const auto get = [port](const QByteArray& target) {
            const BridgeTest::HttpAnswer answer =
                BridgeTest::exchange(port, BridgeTest::requestText("GET", target, port));
            return objectOf(QJsonDocument::fromJson(answer.body).object()["data"].toString());
        };
        QCOMPARE(get("/api/device/setRptRateIx?rpt=125")["code"].toInt(), 0);
        // 125 is position 3, so the two rate bits are both set and 0xAE becomes 0xAF.
        QCOMPARE(m_bench->backend.writes(gamePath).last().toHex(),
                 configWrite(edited([](QByteArray& r) { r[6] = char(0xAF); })).toHex());
        // Still 250 after the change to 125: the reading routes answer from the last report of the
        // mouse, and this mouse has not sent a new one.
        QCOMPARE(get("/api/device/rptRateIx")["data"].toString(), QStringLiteral(R"({"rpt":250,"rptList":[1000,500,250,125]})"));
        RestServerHelper::instance()->stop();
    }

private:
    // Brings the mouse to the state the routes need: found by the scan, shown in the window, with
    // settings, current, and its listener idle. It is meant for one call per test, since it
    // expects exactly one added device.
    void plugIn(const QByteArray& config)
    {
        const HidDeviceEntry entry = hidInterface(gamePath, 0x046D, 0x00BA, 0x0001, "G Mouse");
        // The mouse has two reports to give as it is plugged in, a filler of 0x07 bytes and then
        // the configuration under test.
        m_bench->backend.addDevice(ScriptedHidDevice{entry, {QByteArray(64, '\x07'), config}, -1, false});
        HidMonitor::instance()->scan();
        m_listener = qobject_cast<GameDevListener*>(listenerRegistry.value(keyOf(entry)));
        QVERIFY(m_listener);
        // The device is announced some time after the scan, so this is waited for before the
        // context is given its settings.
        QTRY_COMPARE_WITH_TIMEOUT(m_bench->window.added.size(), 1, 5000);
        DeviceContext* context = m_listener->context();
        context->settings = DeviceConfigHelper::instance()->initDeviceSetting(context->device->key, context->logic);
        QVERIFY(context->settings);
        currentDevice = context;
        // In its wait for a write.
        QTest::qWait(50);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included here,
// after the class, for the test to link.
CORVANE_TEST_GUI_MAIN(tst_HandleGame)
#include "tst_handlegame.moc"
