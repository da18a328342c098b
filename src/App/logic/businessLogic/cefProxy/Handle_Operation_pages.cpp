// The firmware, update and AI page routes of Handle_Operation.
#include "logic/businessLogic/cefProxy/Handle_Operation.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/SavedTabs.h"
#include "util/AppRestart.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/JsonHelper.h"
#include "util/UpgradeHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace {

QString compactArray(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The page list a page sent: Base64 of a JSON array of tab objects, each
// with an http or https address. None when it is anything else.
std::optional<QJsonArray> decodeTabList(const QString& text)
{
    // With this option a character outside the alphabet makes the decoding fail; by default Qt
    // would skip it and return bytes that were never sent.
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = JsonHelper::ParseString(QString::fromUtf8(*bytes));
    if (!doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    for (const QJsonValue& value : array) {
        const QUrl url(value.toObject().value(QLatin1String("url")).toString());
        if (!value.isObject() || !url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return std::nullopt;
    }
    return array;
}

} // namespace

// Starts the check only for a current device with a device object, but answers with success in
// either case; the outcome of the check is not in the reply.
CefResult Handle_Operation::upgradeFirmware()
{
    DeviceContext* device = currentDevice.get();
    if (device && device->device) {
        FirmwareUpgradeHelper* firmware = FirmwareUpgradeHelper::instance();
        firmware->checkFirmware(device->device->model(), firmware->lastFirmwareVersion(), true);
    }
    return CefResult(QStringLiteral("operation/upgradeFirmware")).setSuccess(QStringLiteral("设置成功"), QString());
}

// Starts no search of its own: it reports the flag as it stands at the moment of the call.
CefResult Handle_Operation::findFirmware()
{
    const QJsonObject object{{QStringLiteral("foundFirmware"), newFirmwareFound}};
    return CefResult(QStringLiteral("operation/findFirmware"))
        .setSuccess(QStringLiteral("设置成功"), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

CefResult Handle_Operation::checkUpdate()
{
    // The result of the check is not passed back; the page gets an empty success.
    UpgradeHelper::instance()->checkUpdate(false, false);
    return CefResult(QStringLiteral("operation/checkUpdate")).setSuccess(QString(), QString());
}

// Merges the product's catalogue with the saved tabs: first the catalogue tabs that are not saved,
// then the saved ones in their order. With the catalogue Own, A, B and the saved tabs B, X the
// reply is A, B, X.
CefResult Handle_Operation::aiPageList()
{
    CefResult result(QStringLiteral("operation/aiPageList"));
    DeviceContext* device = currentDevice.get();
    if (!device)
        return result.setError(1, QStringLiteral("操作取消!"), QString());
    // A device without product information has an empty catalogue, and the loop from 1 then does
    // not run.
    const QVector<TabInfo> productTabs = device->productInfo ? device->productInfo->tabs : QVector<TabInfo>();
    const QVector<TabInfo> kept = SavedTabs::saved(device, productTabs);
    QJsonArray pages;
    // The first catalogue tab is the device's own page.
    for (int i = 1; i < productTabs.size(); ++i) {
        bool known = false;
        // sameTab decides what counts as a duplicate, so a tab in both lists appears once, in its
        // saved form.
        for (const TabInfo& tab : kept)
            known = known || SavedTabs::sameTab(tab, productTabs[i]);
        if (!known)
            pages.append(SavedTabs::toJson(productTabs[i]));
    }
    for (const TabInfo& tab : kept)
        pages.append(SavedTabs::toJson(tab));
    return result.setSuccess(QStringLiteral("成功"), compactArray(pages));
}

CefResult Handle_Operation::setAiPageList(Params* params)
{
    CefResult result(QStringLiteral("operation/setAiPageList"));
    if (!params || params->isEmpty())
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    // A request with other parameters but no "list" is answered with success, changes nothing and
    // needs no device.
    if (!params->contains(QStringLiteral("list")))
        return result.setSuccess(QStringLiteral("成功获取"), QString());
    DeviceContext* device = currentDevice.get();
    if (!device)
        return result.setError(
            1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"), QStringLiteral("当前无设备!")),
            QString());
    const std::optional<QJsonArray> tabs = decodeTabList(params->value(QStringLiteral("list")).toString());
    // Decoding is finished before anything is written, so a rejected list leaves the stored one
    // untouched and shows no restart question.
    if (!tabs) {
        QLOG_WARN() << "setAiPageList: the list is not a page list";
        return result.setError(1, QStringLiteral("请求参数错误"), QString());
    }
    // The cast is null for missing settings and for settings of another kind; the list is stored
    // for mouse settings only.
    if (dynamic_cast<MouseSetting*>(device->settings) && device->device) {
        // The model is stored beside the tabs, which ties the list to the product it was made for.
        const QJsonObject saved{{QStringLiteral("tabModel"), device->device->model()},
                                {QStringLiteral("tabArr"), *tabs}};
        device->settings->setValue(QStringLiteral("mTab_info"),
                                   QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
    }
    // Comes after the store, so that a restart chosen here already finds the new list.
    AppRestart::prompt(false);
    return result.setSuccess(QStringLiteral("成功获取"), QString());
}
