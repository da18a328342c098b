/*
 * Answers the gaming mouse requests by translating between the small indexes and bit fields of
 * GameMouseConfig and the values a page can show. The constructor of the file-level object
 * registers the routes; a request then goes through requireGame, which yields the current device's
 * GameDevListener or fills in the error. Reading routes pass the listener's config to a builder
 * that makes the JSON. Changing routes look the chosen value up in a table and give its index to
 * the listener. Both directions share the same tables, so the order of their entries is part of
 * the device protocol.
 */
#include "logic/businessLogic/cefProxy/Handle_Game.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/GameDevListener.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

using Params = Handle_Game::Params;

// Built before the constants below it, since globals of one file are made from top to bottom. The
// constructor must therefore not read kDone, the tables or the texts directly; it may only name
// them inside lambdas that run on a later request.
Handle_Game handleGame;

const QString kDone = QStringLiteral("操作成功");
const QString kNoParams = QStringLiteral("请求没有参数");
const QString kNoValidParam = QStringLiteral("请求中没有带有效参数");

// In this and the next tables the position is the number exchanged with the listener: a rate of
// 500 is sent as index 1, and index 2 is shown as 250. Reordering or inserting entries would
// change the meaning of stored indexes.
const QList<int> kRptRates = {1000, 500, 250, 125};
const QList<int> kIdleTimes = {10, 60, 120, 180};
const QList<int> kSleepTimers = {5, 10, 15, 20, 25, 30, 35, 40};
// The position is also the bit number in the DPI mask, so the eight levels take bits 0 to 7.
const QList<int> kDpiLevels = {800, 1000, 1200, 1400, 1600, 1800, 2000, 2400};
const QStringList kSpeeds = {QStringLiteral("低"), QStringLiteral("中"), QStringLiteral("高")};
const QString kStaticEffect = QStringLiteral("静态灯效");
// The position is the low part of the effect byte. The static effect is not listed, because it is
// marked by bit 0x10 and uses the low part for its colour.
const QStringList kEffectsWritten = {QStringLiteral("呼吸灯"), QStringLiteral("幻彩灯"), QStringLiteral("七彩流光"),
                                     QStringLiteral("跑马灯")};
// With the static effect in front, a low part n is found at position n + 1. It is built from the
// two constants above and has to stay below them.
const QStringList kEffectsRead = QStringList{kStaticEffect} + kEffectsWritten;
const QStringList kColours = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                              QStringLiteral("purple")};

QJsonArray arrayOf(const QList<int>& list)
{
    QJsonArray array;
    for (int value : list)
        array.append(value);
    return array;
}

QJsonArray arrayOf(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// The position of the value in the list; 0 when it is not there.
template <typename List, typename Value> int indexIn(const List& list, const Value& value)
{
    // A setter given an unlisted value thus picks the first entry: an idle time of 45 is sent as
    // index 0, which stands for 10.
    const int i = list.indexOf(value);
    return i < 0 ? 0 : i;
}

int intParam(const Params& params, const QString& key)
{
    return params.value(key).toString().toInt();
}

// Puts list[index] under key, or nothing when the index is outside the list.
template <typename List> void putListed(QJsonObject& object, const QString& key, const List& list, int index)
{
    // The page then still gets the list but no current value. Going through QVariant lets the same
    // template handle lists of numbers and of strings.
    if (index >= 0 && index < list.size())
        object.insert(key, QJsonValue::fromVariant(QVariant::fromValue(list.at(index))));
}

// A reading route: the listener's decoded report made into the reply.
CefResult reading(const QString& route, const std::function<QJsonObject(const GameMouseConfig&)>& build)
{
    CefResult result(route);
    GameDevListener* listener = GameRoutes::requireGame(result);
    if (!listener)
        return result;
    // The config is fetched anew for each request, so the reply follows the listener's present
    // state and nothing is cached here.
    return result.setSuccess(kDone, GameRoutes::compact(build(listener->config())));
}

// A changing route with one key: the no-parameter and missing-key texts of
// the route, then the change.
CefResult changing(const QString& route, Params* params, const QString& key, const QString& noParamsText,
                   const QString& missingText, const std::function<void(GameDevListener*, const QString&)>& act)
{
    // The order of the checks decides which text is seen: first the device, then an empty request,
    // then the missing key. The listener is not touched until all three have passed.
    CefResult result(route);
    GameDevListener* listener = GameRoutes::requireGame(result);
    if (!listener)
        return result;
    if (!params || params->isEmpty())
        return result.setError(1, noParamsText, QString());
    if (!params->contains(key))
        return result.setError(1, missingText, QString());
    // The value is handed over as text and each route converts it. The action returns nothing, so
    // success means that the change was passed to the listener, not that the mouse confirmed it.
    act(listener, params->value(key).toString());
    return result.setSuccess(kDone, QString());
}

// Decodes the effect byte. With bit 0x10 set the low four bits are a colour: 0x12 is the static
// effect in blue. Without it they are an effect: 0x02 gives position 3 of kEffectsRead, "七彩流光".
QJsonObject lightingEffectOf(const GameMouseConfig& c)
{
    QString effect;
    // Stays in the reply for the effects other than the static one, whose byte carries no colour.
    QString colour = QStringLiteral("green");
    // A negative value is read as 0; otherwise its sign bits would look like a set 0x10 flag.
    const int byte = c.lightingEffect < 0 ? 0 : c.lightingEffect;
    const int low = byte & 0x0F;
    if (byte & 0x10) {
        effect = kEffectsRead.first();
        // value() returns an empty string for a position outside the list, so a low part of 4 or
        // more gives an empty colour here and an empty effect below.
        colour = kColours.value(low);
    } else {
        effect = kEffectsRead.value(low + 1);
    }
    QJsonObject o;
    o.insert(QStringLiteral("color"), colour);
    o.insert(QStringLiteral("colorList"), arrayOf(kColours));
    o.insert(QStringLiteral("effect"), effect);
    o.insert(QStringLiteral("effectList"), arrayOf(kEffectsRead));
    return o;
}

// Reports the current level and the selected ones. The mask is unpacked bit by bit: 5 has bits 0
// and 2 set, which selects 800 and 1200.
QJsonObject dpiListOf(const GameMouseConfig& c)
{
    QJsonObject o;
    putListed(o, QStringLiteral("currentDpi"), kDpiLevels, c.dpiIx);
    o.insert(QStringLiteral("dpiList"), arrayOf(kDpiLevels));
    QJsonArray selected;
    // A negative mask has its high bits set and would select levels by accident, so it counts as
    // none selected.
    const int mask = c.dpiMask < 0 ? 0 : c.dpiMask;
    for (int j = 0; j < kDpiLevels.size(); ++j) {
        if (mask & (1 << j))
            selected.append(kDpiLevels.at(j));
    }
    // setDpiList reads its input under this same spelling, so the two must be changed together,
    // along with the page.
    o.insert(QStringLiteral("sleectList"), selected);
    return o;
}

// Changes part of the effect byte and keeps the rest, so it starts from the listener's present
// value. Either key is enough; the request is refused when both are missing.
CefResult setLightingEffect(Params* params)
{
    CefResult result(QStringLiteral("device/setLightingEffect"));
    GameDevListener* listener = GameRoutes::requireGame(result);
    if (!listener)
        return result;
    if (!params || params->isEmpty())
        return result.setError(1, kNoParams, QString());
    const bool hasEffect = params->contains(QStringLiteral("effect"));
    const bool hasColour = params->contains(QStringLiteral("color"));
    if (!hasEffect && !hasColour)
        return result.setError(1, kNoValidParam, QString());
    const QString effect = params->value(QStringLiteral("effect")).toString();
    // A missing or unknown colour gives index 0, so choosing the static effect without a colour
    // means red.
    const int colour = indexIn(kColours, params->value(QStringLiteral("color")).toString());
    // Cuts the value to one byte, so a negative one cannot carry its sign bits into the result: -1
    // becomes 255.
    const int old = listener->config().lightingEffect & 0xFF;
    int value;
    // The static branch sets the flag and replaces the low bits: 0x02 with blue becomes 0x12. The
    // effect branch masks with 0xE0 to clear the flag as well: 0x12 with "跑马灯", index 3, becomes
    // 0x03. A colour alone keeps the flag: 0x12 with green becomes 0x11.
    if (effect == kStaticEffect)
        value = ((old | 0x10) & 0xF0) | colour;
    else if (!effect.isEmpty())
        value = (old & 0xE0) | indexIn(kEffectsWritten, effect);
    else
        value = (old & 0xF0) | colour;
    listener->setLightingEffect(value);
    return result.setSuccess(kDone, QString());
}

// Packs a comma list into the mask that dpiListOf unpacks: "800,1200" sets bits 0 and 2 and sends
// 5.
CefResult setDpiList(Params* params)
{
    return changing(QStringLiteral("device/setDpList"), params, QStringLiteral("sleectList"), kNoValidParam,
                    kNoValidParam, [](GameDevListener* l, const QString& text) {
                        int mask = 0;
                        for (const QString& piece : text.split(QLatin1Char(','))) {
                            bool ok = false;
                            const int value = piece.toInt(&ok);
                            // Pieces that are no number or no listed level are skipped without an
                            // error, and repeated levels set the same bit again. If none is left,
                            // a mask of 0 is still sent.
                            const int j = ok ? kDpiLevels.indexOf(value) : -1;
                            if (j >= 0)
                                mask |= 1 << j;
                        }
                        QLOG_DEBUG() << "sleect List: " << text;
                        QLOG_DEBUG() << " dpiList " << mask;
                        l->setDpiList(mask);
                    });
}

// Sends the position of the level and not the DPI itself: 1600 is sent as 4. Text that is no
// number becomes 0, which is not listed, and so selects position 0, 800.
CefResult setCurrentDpi(Params* params)
{
    return changing(QStringLiteral("device/setCurrentDpi"), params, QStringLiteral("currentDpi"), kNoValidParam,
                    kNoValidParam, [](GameDevListener* l, const QString& text) {
                        const int dpi = text.toInt();
                        QLOG_DEBUG() << "currentDpi: " << dpi;
                        const int index = indexIn(kDpiLevels, dpi);
                        QLOG_DEBUG() << " dpiIx " << index;
                        l->setDpiIndex(index);
                    });
}

// For actions that take no input: the only check is for a gaming mouse, and the action runs at
// once.
CefResult simple(const QString& route, const std::function<void(GameDevListener*)>& act)
{
    CefResult result(route);
    GameDevListener* listener = GameRoutes::requireGame(result);
    if (!listener)
        return result;
    act(listener);
    return result.setSuccess(kDone, QString());
}

} // namespace

namespace GameRoutes {

// Unlike requireDevice it does not look at the settings, so callers may rely on the listener
// alone. The result must already carry its route name, because the warning logs it.
GameDevListener* requireGame(CefResult& result)
{
    DeviceContext* device = currentDevice.get();
    if (!device) {
        result.setError(
            1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"), QStringLiteral("当前无设备!")),
            QString());
        return nullptr;
    }
    // A device with no listener also gives null here and is answered as not being a gaming mouse.
    auto* listener = qobject_cast<GameDevListener*>(device->listener);
    if (!listener) {
        QLOG_WARN() << result.request << ": the current device is not a gaming mouse";
        result.setError(1, QStringLiteral("当前设备不是游戏鼠标!"), QString());
    }
    return listener;
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace GameRoutes

// The two local helpers cut each registration down to a name, a description and a body. Reading
// routes give their name twice, once for the distributor and once for the reply, and the two must
// match.
Handle_Game::Handle_Game()
{
    IDistributor* routes = IDistributor::instance();
    // The body is captured by copy, because the registered lambda runs long after this constructor
    // and its locals are gone.
    const auto add = [routes](const char* name, const QString& description,
                              std::function<CefResult(Params*)> body) {
        routes->registerRoute(
            QString::fromLatin1(name), description,
            [body](QList<QVariant>*, Params* params) { return body(params); }, RouteKind::Query);
    };
    // Only the pointer to the name is captured and it is read on each request, so name must be a
    // string literal or something else that lives as long.
    const auto read = [](const char* name, std::function<QJsonObject(const GameMouseConfig&)> build) {
        return [name, build](Params*) { return reading(QString::fromLatin1(name), build); };
    };

    add("device/rptRateIx", QStringLiteral("获取回报率"), read("device/rptRateIx", [](const GameMouseConfig& c) {
            QJsonObject o;
            putListed(o, QStringLiteral("rpt"), kRptRates, c.rptRateIx);
            o.insert(QStringLiteral("rptList"), arrayOf(kRptRates));
            return o;
        }));
    add("device/setRptRateIx", QStringLiteral("设置回报率"), [](Params* p) {
        return changing(QStringLiteral("device/setRptRateIx"), p, QStringLiteral("rpt"), kNoParams, kNoValidParam,
                        [](GameDevListener* l, const QString& v) { l->setRptRate(indexIn(kRptRates, v.toInt())); });
    });
    add("device/idleTime", QStringLiteral("闲置时间"), read("device/idleTime", [](const GameMouseConfig& c) {
            QJsonObject o;
            putListed(o, QStringLiteral("idleTime"), kIdleTimes, c.idleIx);
            o.insert(QStringLiteral("idleTimeList"), arrayOf(kIdleTimes));
            return o;
        }));
    add("device/setIdleTime", QStringLiteral("设置闲置时间"), [](Params* p) {
        return changing(QStringLiteral("device/setIdleTime"), p, QStringLiteral("idleTime"), kNoParams, kNoParams,
                        [](GameDevListener* l, const QString& v) { l->setidleTime(indexIn(kIdleTimes, v.toInt())); });
    });
    add("device/sleepTmr", QStringLiteral("睡眠时间"), read("device/sleepTmr", [](const GameMouseConfig& c) {
            QJsonObject o;
            o.insert(QStringLiteral("sleepList"), arrayOf(kSleepTimers));
            putListed(o, QStringLiteral("timer"), kSleepTimers, c.sleepTmrIx);
            return o;
        }));
    add("device/selSleepTmr", QStringLiteral("设置睡眠时间"), [](Params* p) {
        return changing(
            QStringLiteral("device/selSleepTmr"), p, QStringLiteral("timer"), kNoParams, kNoValidParam,
            [](GameDevListener* l, const QString& v) { l->setSleepTmr(indexIn(kSleepTimers, v.toInt())); });
    });
    add("device/sleepEn", QStringLiteral("移动唤醒"), read("device/sleepEn", [](const GameMouseConfig& c) {
            return QJsonObject{{QStringLiteral("isOpen"), c.sleepEnabled}};
        }));
    // The switch arrives as text. QVariant takes an empty string, "0" and "false" as off and other
    // text as on.
    add("device/setSleepEn", QStringLiteral("设置移动唤醒"), [](Params* p) {
        return changing(QStringLiteral("device/setSleepEn"), p, QStringLiteral("isOpen"), kNoParams, kNoValidParam,
                        [](GameDevListener* l, const QString& v) { l->setSleepEn(QVariant(v).toBool()); });
    });
    add("device/lightingOnOff", QStringLiteral("灯光开关"), read("device/lightingOnOff", [](const GameMouseConfig& c) {
            return QJsonObject{{QStringLiteral("isOpen"), c.lightingOn}};
        }));
    add("device/setLightingOnOff", QStringLiteral("设置灯光开关"), [](Params* p) {
        return changing(QStringLiteral("device/setLightingOnOff"), p, QStringLiteral("isOpen"), kNoParams,
                        kNoValidParam,
                        [](GameDevListener* l, const QString& v) { l->setLightingOnOff(QVariant(v).toBool()); });
    });
    add("device/lightingEffect", QStringLiteral("灯效设置"), read("device/lightingEffect", lightingEffectOf));
    add("device/setLightingEffect", QStringLiteral("设置灯光灯效"), setLightingEffect);
    // The speed is in the upper four bits of the first zone: 0x20 gives position 2, "高". A
    // position above 2 leaves "speed" out of the reply.
    add("device/lightingSppedt", QStringLiteral("灯光快慢"), read("device/lightingSppedt", [](const GameMouseConfig& c) {
            QJsonObject o;
            putListed(o, QStringLiteral("speed"), kSpeeds, c.lightingZones[0] >> 4);
            o.insert(QStringLiteral("speedList"), arrayOf(kSpeeds));
            return o;
        }));
    // The request key here is "spped", while the reading route replies with "speed"; a caller has
    // to use each as written.
    add("device/setLightingSppedt", QStringLiteral("设置灯光快慢"), [](Params* p) {
        return changing(QStringLiteral("device/setLightingSppedt"), p, QStringLiteral("spped"), kNoValidParam,
                        kNoValidParam,
                        [](GameDevListener* l, const QString& v) { l->setLightingSpeed(indexIn(kSpeeds, v)); });
    });
    add("device/resetLightingEffect", QStringLiteral("重置灯光"), [](Params*) {
        return simple(QStringLiteral("device/resetLightingEffect"),
                      [](GameDevListener* l) { l->resetLightingEffect(); });
    });
    add("device/dpiList", QStringLiteral("dpi设置"), read("device/dpiList", dpiListOf));
    add("device/setDpList", QStringLiteral("修改dpi列表"), setDpiList);
    add("device/setCurrentDpi", QStringLiteral("修改dpi"), setCurrentDpi);
    // The key routes are member functions, so their lambdas hold this object, which as a global
    // stays in place while requests are served.
    add("device/keyBoard", QStringLiteral("按键设置"), [this](Params*) { return keyBoard(); });
    add("device/setKeyBoard", QStringLiteral("设置按键"), [this](Params* p) { return setKeyBoard(p); });
    add("device/reset", QStringLiteral("设备重置"), [](Params*) {
        return simple(QStringLiteral("device/reset"), [](GameDevListener* l) { l->resetDevice(); });
    });
}
