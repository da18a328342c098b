// The presenter, finger-swing, subtitle and light-pen routes of Handle_App:
// the choices the device pages offer, and the two routes that change the
// current device's settings record.
#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/AppRoutes.h"
#include "logic/businessLogic/cefProxy/DeviceRoutes.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AppRoutes {

namespace {

using Label = QPair<const char*, const char*>;

// In each label the first text is the language key and the second the Chinese wording passed with
// it. Labels and values are matched by position, so a new colour needs an entry at the same place
// in kColourValues; an entry without a partner at the end is left out.
const QList<Label> kColours = {
    {"i18n_red", "红"}, {"i18n_green", "绿"}, {"i18n_blue", "蓝"}, {"i18n_black", "黑"}, {"i18n_white", "白"},
};
const QList<Label> kSizes = {{"i18n_small", "小"}, {"i18n_medium", "中"}, {"i18n_large", "大"}};
const QList<Label> kGestures = {
    {"i18n_none", "无"},      {"i18n_HScroll", "横向滚动"}, {"i18n_multiTask", "多任务切换"},
    {"i18n_forward", "前进"}, {"i18n_backward", "后退"},
};
// Kept with "#", while pages see the colours without it: "#FF0000" is offered as "FF0000", and
// setLightSetting puts the sign back.
const QVariantList kColourValues = {QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF"),
                                    QStringLiteral("#000000"), QStringLiteral("#FFFFFF")};
const QVariantList kSpotRadii = {100, 200, 300};
// The codes are not positions: "i18n_forward" stands at index 3 but has code 5. Keep the order in
// step with kGestures.
const QVariantList kGestureCodes = {0, 1, 2, 5, 6};

// Pairs of {"key": label, "value": value}: integers as numbers, texts as
// strings without a leading "#", anything else null.
QJsonArray choices(const QList<Label>& labels, const QVariantList& values)
{
    QJsonArray array;
    for (int i = 0; i < labels.size() && i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        QJsonValue value;
        // The exact type is tested, so a 64-bit integer or a double would go out as null.
        if (v.type() == QVariant::Int) {
            value = v.toInt();
        } else if (v.type() == QVariant::String) {
            QString text = v.toString();
            // Only one leading sign is removed; a text such as "300*200" passes unchanged.
            if (text.startsWith(QLatin1Char('#')))
                text.remove(0, 1);
            value = text;
        }
        array.append(QJsonObject{
            {QStringLiteral("key"),
             LangHelper::getUIString(QLatin1String(labels.at(i).first), QString::fromUtf8(labels.at(i).second))},
            {QStringLiteral("value"), value},
        });
    }
    return array;
}

CefResult choicesReply(const QString& request, const QJsonObject& object)
{
    CefResult result(request);
    return result.setSuccess(QStringLiteral("操作成功"), compact(object));
}

// The current device's record when it is of the class the route changes;
// null after the failure was put into the result.
template <class Record> Record* requireRecord(CefResult& result, DeviceContext** device, const char* refusal)
{
    *device = DeviceRoutes::requireDevice(result);
    if (!*device)
        return nullptr;
    // The record stays owned by the device; callers only borrow the pointer. When the cast fails,
    // *device is set although null is returned, so callers have to test the record and not the
    // device.
    auto* record = dynamic_cast<Record*>((*device)->settings);
    if (!record) {
        QLOG_WARN() << result.request << ": the current device has no such settings";
        result.setError(1, QString::fromUtf8(refusal), QString());
    }
    return record;
}

CefResult recordReply(CefResult& result, const BaseSetting* record)
{
    // Built after the changes, so the page gets the record as it now stands.
    return result.setSuccess(QStringLiteral("操作成功"), QString::fromUtf8(record->toJson(true)));
}

} // namespace

CefResult lightSetting()
{
    // Like the other three choice routes, this needs no device: it lists what can be chosen, not
    // what is set.
    return choicesReply(QStringLiteral("app/lightSetting"),
                        {{QStringLiteral("cursorColor"), choices(kColours, kColourValues)},
                         {QStringLiteral("spotRadius"), choices(kSizes, kSpotRadii)}});
}

CefResult lightPenSetting()
{
    // The magnifier ratio is a bare array of numbers, while the other fields are lists of label
    // and value. The three size labels serve several scales: "i18n_small" means 25 for the cursor
    // and 100 for the spot.
    return choicesReply(
        QStringLiteral("app/lightPenSetting"),
        {{QStringLiteral("cursorColor"), choices(kColours, kColourValues)},
         {QStringLiteral("cursorSize"), choices(kSizes, {25, 50, 100})},
         {QStringLiteral("magnifierRatio"), QJsonArray{2, 4}},
         {QStringLiteral("magnifierSize"), choices(kSizes, {QStringLiteral("300*200"), QStringLiteral("400*266"),
                                                            QStringLiteral("600*400")})},
         {QStringLiteral("spotRadius"), choices(kSizes, kSpotRadii)}});
}

CefResult subtitleSetting()
{
    // The capital S is what REST clients have always seen.
    return choicesReply(QStringLiteral("app/SubtitleSetting"),
                        {{QStringLiteral("backgroundcolor"), choices(kColours, kColourValues)},
                         {QStringLiteral("subtitleFontcolor"), choices(kColours, kColourValues)},
                         {QStringLiteral("subtitleFontsize"), choices(kSizes, {14, 24, 30})},
                         {QStringLiteral("transFontcolor"), choices(kColours, kColourValues)}});
}

CefResult fingerSwingSetting()
{
    // Both fields offer the same five gestures with the same codes.
    return choicesReply(QStringLiteral("app/fingerSwingSetting"),
                        {{QStringLiteral("fingerLeftSwing"), choices(kGestures, kGestureCodes)},
                         {QStringLiteral("fingerRightSwing"), choices(kGestures, kGestureCodes)}});
}

CefResult setLightSetting(Params* params)
{
    CefResult result(QStringLiteral("app/setLightSetting"));
    if (isEmpty(params))
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    for (auto it = params->cbegin(); it != params->cend(); ++it)
        QLOG_DEBUG() << "key: " << it.key() << "value: " << it.value().toString();
    // Set by requireRecord. This route needs only the record afterwards, while the finger-swing
    // route also uses the device's listener.
    DeviceContext* device = nullptr;
    auto* record = requireRecord<PointerSetting>(result, &device, "当前设备不支持灯光设置!");
    if (!record)
        return result;
    // Each parameter is optional, and a missing one leaves its setting as it was. The colour is
    // expected without the sign: "FF0000" is stored as "#FF0000".
    if (params->contains(QStringLiteral("cursorColor")))
        record->setValue(QStringLiteral("mKey_cursorColor"),
                         QStringLiteral("#%1").arg(params->value(QStringLiteral("cursorColor")).toString()));
    if (params->contains(QStringLiteral("spotRadius"))) {
        const QString radius = params->value(QStringLiteral("spotRadius")).toString();
        QLOG_DEBUG() << "redius : " << radius;
        // The parameter is read as text but stored as an integer. Text that is not a number gives
        // 0.
        record->setValue(QStringLiteral("mKey_spotLightRadius"), QVariant(radius.toInt()));
    }
    return recordReply(result, record);
}

CefResult setFingerSwingSetting(Params* params)
{
    CefResult result(QStringLiteral("app/setFingerSwingSetting"));
    if (isEmpty(params))
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    DeviceContext* device = nullptr;
    // Only a record of this class has the swing settings; other devices get the refusal text and
    // nothing is changed.
    auto* record = requireRecord<PodMouseSetting>(result, &device, "当前设备不支持单指滑动设置!");
    if (!record)
        return result;
    // May be null; the choice is then only stored in the record.
    IDeviceListener* listener = device->listener;
    // The listener is told first and the record written afterwards, both with the same code. Text
    // that is not a number gives 0, the code of "i18n_none".
    if (params->contains(QStringLiteral("left"))) {
        const int code = params->value(QStringLiteral("left")).toString().toInt();
        if (listener)
            listener->fingerLeftSwing(code);
        record->setValue(QStringLiteral("m_fingerLeftSwing"), QVariant(code));
    }
    // Handled apart from the left side, so a request may change one swing and leave the other
    // alone.
    if (params->contains(QStringLiteral("right"))) {
        const int code = params->value(QStringLiteral("right")).toString().toInt();
        if (listener)
            listener->fingerRightSwing(code);
        record->setValue(QStringLiteral("m_fingerRightSwing"), QVariant(code));
    }
    return recordReply(result, record);
}

} // namespace AppRoutes
