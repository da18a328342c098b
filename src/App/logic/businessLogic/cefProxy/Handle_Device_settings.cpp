// The settings and mouse routes of Handle_Device.
#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "logic/businessLogic/cefProxy/DeviceRoutes.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace DeviceRoutes {

namespace {

// Kept as a plain UTF-8 literal, so each use has to decode it with QString::fromUtf8.
const char* const kNotMouse = "当前设备不是鼠标设备!";

// Settings whose colours arrive without the leading "#"; setDeviceSetting adds it before they are
// stored.
const char* const kColourKeys[] = {
    "mKey_cursorColor",
    "subtitle_ui_identify_fontColor",
    "subtitle_ui_translate_fontColor",
    "subtitle_ui_bakColor",
    "double_subtitle_ui_speaker_fontColor",
    "double_subtitle_ui_bakColor",
    "double_subtitle_ui_record_fontColor",
};

// Matches by substring, so a key with a prefix or suffix around a listed name counts as well.
// "double_subtitle_ui_bakColor", for instance, already matches through "subtitle_ui_bakColor".
bool isColourKey(const QString& key)
{
    for (const char* colour : kColourKeys) {
        if (key.contains(QLatin1String(colour)))
            return true;
    }
    return false;
}

// The first number of a comma list; 0 when it is none.
int firstFunction(const QString& list)
{
    return list.section(QLatin1Char(','), 0, 0).toInt();
}

// Fills a function of the M key that was never chosen from the stored lists,
// so the request's own values land on a complete record.
void fillMKeyDefaults(DeviceContext* device)
{
    BaseSetting* settings = device->settings;
    // Reset before the product test, so it happens for products without the short click too.
    settings->setValue(QStringLiteral("mKey_functionIndex"), QVariant(-1));
    if (!device->productInfo || !device->productInfo->mKeyShortClick)
        return;
    // The long-press list comes first and the short-press list second, split by ";". With
    // "3,5;7,8" the long press gets 3 and the short press 7; without a ";" the second part is
    // empty and the short press gets 0.
    const QString lists = settings->mKey_functions;
    // -1 marks a function that was never chosen; any other value is the user's and is kept.
    if (settings->mKeyLong_function == -1)
        settings->mKeyLong_function = firstFunction(lists.section(QLatin1Char(';'), 0, 0));
    if (settings->mKeyShort_function == -1)
        settings->mKeyShort_function = firstFunction(lists.section(QLatin1Char(';'), 1, 1));
}

QString compact(const QJsonDocument& document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

} // namespace

// Sends the stored record with two changes made on a parsed copy, so the settings object itself is
// not altered by reading it.
CefResult deviceSetting()
{
    CefResult result(QStringLiteral("device/deviceSetting"));
    DeviceContext* device = requireDevice(result);
    if (!device)
        return result;
    QJsonObject object = QJsonDocument::fromJson(device->settings->toJson(true)).object();
    const QString from = QStringLiteral("getword_tranFromLanguage");
    // Only the exact code "auto" is swapped for a translated label; other language codes go out as
    // stored.
    if (object.value(from) == QJsonValue(QStringLiteral("auto")))
        object.insert(from,
                      LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("auto")));
    object.insert(QStringLiteral("function_search_auto_set"),
                  device->isFunctionEnabled(true, QStringLiteral("function_search_auto_set")));
    return result.setSuccess(QStringLiteral("成功获取"), compact(QJsonDocument(object)));
}

// Works in a fixed order: side effects and defaults first, then the request's values are rewritten
// in place, then the whole map is applied in one call. The caller's map is therefore changed on
// return.
CefResult setDeviceSetting(Params* params)
{
    CefResult result(QStringLiteral("device/setDeviceSetting"));
    DeviceContext* device = requireDevice(result);
    if (!device)
        return result;
    if (!params || params->isEmpty())
        return result.setError(
            1,
            LangHelper::getUIString(QStringLiteral("i18n_request_no_param"), QStringLiteral("请求没有参数")),
            QString());
    Params& values = *params;

    const QString getword = QStringLiteral("getword_enable");
    // The translator is started or stopped before applyValues runs, so the settings record still
    // holds the previous values at this point.
    if (values.contains(getword)) {
        if (values.value(getword).toBool())
            GetwordTranslateImpl::instance()->start(device);
        else
            GetwordTranslateImpl::instance()->stop();
    }

    // Any one of the three keys triggers the fill. A request with just mKeyLong_function therefore
    // also settles a short-press function that is still -1. It has to come before applyValues, or
    // the defaults would not see which functions were unset.
    if (values.contains(QStringLiteral("mKey_function")) ||
        values.contains(QStringLiteral("mKeyLong_function")) ||
        values.contains(QStringLiteral("mKeyShort_function")))
        fillMKeyDefaults(device);

    // The value arrives as Base64 and is decoded in place, so that applyValues stores the plain
    // text: "YWJj" becomes "abc".
    const QString searchEngine = QStringLiteral("search_engine");
    if (values.contains(searchEngine)) {
        const QString text = values.value(searchEngine).toString();
        const QByteArray decoded = QByteArray::fromBase64(text.toUtf8());
        QLOG_DEBUG() << "base64 : " << text << "param : " << decoded;
        values.insert(searchEngine, QString::fromUtf8(decoded));
    }

    // Turns "ff0000" into "#ff0000". The incoming value must not carry a "#", as one is added
    // without looking. Only values change, not keys, so the iterator stays valid.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (isColourKey(it.key()))
            it.value() = QStringLiteral("#") + it.value().toString();
    }

    // A device without a listener skips these live switches, but the values are still applied to
    // the settings below.
    if (IDeviceListener* listener = device->listener) {
        if (values.contains(QStringLiteral("m_enableScale")))
            listener->scale(values.value(QStringLiteral("m_enableScale")).toBool());
        if (values.contains(QStringLiteral("m_enableEdgeScroll")))
            listener->edge(values.value(QStringLiteral("m_enableEdgeScroll")).toBool());
        if (values.contains(QStringLiteral("m_enableSmoothScroll")))
            listener->smooth(values.value(QStringLiteral("m_enableSmoothScroll")).toBool());
    }

    const QString report = device->settings->applyValues(values);
    QLOG_DEBUG() << device->settings->toJson(true);
    return result.setSuccess(QStringLiteral("执行成功"), report);
}

// The DPI choices come from the mouse logic as text, so the array holds strings and not numbers.
CefResult dpiConfig()
{
    CefResult result(QStringLiteral("device/mouse/dpiConfig"));
    DeviceContext* device = requireMouse(
        result, LangHelper::getUIString(QStringLiteral("i18n_cannot_get_dpi"),
                                        QStringLiteral("当前设备不是鼠标设备!获取不到灵敏度设置选项")));
    if (!device)
        return result;
    return result.setSuccess(
        QStringLiteral("成功获取"),
        compact(QJsonDocument(QJsonArray::fromStringList(mouseLogic(device)->dpiList()))));
}

CefResult hardwareSetting()
{
    CefResult result(QStringLiteral("device/mouse/hardwareSetting"));
    DeviceContext* device = requireMouse(result, QString::fromUtf8(kNotMouse));
    if (!device)
        return result;
    const QString json = mouseLogic(device)->hardwareSetting().toJson();
    QLOG_DEBUG() << "init: " << json;
    return result.setSuccess(QStringLiteral("成功获取"), json);
}

// Sends a partial change: a field that the request leaves out stays -1 in the record. A request
// with just dpi 1600 gives dpi 1600 and leaves enableOpenUrl and enableLight at -1. The reply
// shows this record, not a state read back from the mouse.
CefResult setHardwareSetting(Params* params)
{
    CefResult result(QStringLiteral("device/mouse/setHardwareSetting"));
    DeviceContext* device = requireMouse(result, QString::fromUtf8(kNotMouse));
    if (!device)
        return result;
    if (!params || params->isEmpty())
        return result.setError(1, QStringLiteral("请求没有参数"), QString());

    // Every field unset (-1), no sensor, not BLE, battery 0.
    MouseHardwareSetting setting;
    bool found = false;
    if (params->contains(QStringLiteral("dpi"))) {
        setting.dpi = params->value(QStringLiteral("dpi")).toInt();
        found = true;
    }
    if (params->contains(QStringLiteral("enableOpenUrl"))) {
        // Stored as 1 or 0 and not as a bool, because -1 is the third state, "not set".
        setting.enableOpenUrl = params->value(QStringLiteral("enableOpenUrl")).toBool() ? 1 : 0;
        found = true;
    }
    // The request is refused only when all three keys are missing. The light key needs no found
    // flag, since its presence is already enough to go on.
    if (params->contains(QStringLiteral("enableLight")))
        setting.enableLight = params->value(QStringLiteral("enableLight")).toBool() ? 1 : 0;
    else if (!found)
        return result.setError(1, QStringLiteral("请求中没有带有效参数"), QString());

    mouseLogic(device)->setHardwareSetting(setting);
    return result.setSuccess(QStringLiteral("设置成功"), setting.toJson());
}

// Stores the text unchecked, in the form that fillMKeyDefaults later splits at ";" and ",". A
// request without the key, or with no parameters at all, stores an empty string. The reply is the
// whole settings record.
CefResult setFunctions(Params* params)
{
    CefResult result(QStringLiteral("device/mouse/setFunctions"));
    DeviceContext* device = requireMouse(result, QString::fromUtf8(kNotMouse));
    if (!device)
        return result;
    const QString functions = params ? params->value(QStringLiteral("functions")).toString() : QString();
    device->settings->setValue(QStringLiteral("mKey_functions"), functions);
    return result.setSuccess(QStringLiteral("成功获取"), QString::fromUtf8(device->settings->toJson(true)));
}

} // namespace DeviceRoutes
