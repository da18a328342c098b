/*
 * Filters the tab list stored as JSON in the mouse settings against the product's present tabs,
 * and writes single tabs back to JSON.
 */
#include "device/SavedTabs.h"

#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SavedTabs {

QVector<TabInfo> saved(const DeviceContext* context, const QVector<TabInfo>& productTabs)
{
    QVector<TabInfo> result;
    auto* mouse = dynamic_cast<MouseSetting*>(context->settings);
    // The cast gives null both for missing settings and for settings of another kind. The context
    // itself must not be null.
    if (!mouse || mouse->mTab_info.isEmpty() || !context->device)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(mouse->mTab_info.toUtf8()).object();
    const QJsonArray entries = root.value(QLatin1String("tabArr")).toArray();
    // Text that does not parse yields an empty object and ends here; a missing or non-numeric
    // tabModel reads as -1.
    if (root.isEmpty() || entries.isEmpty() ||
        root.value(QLatin1String("tabModel")).toInt(-1) != context->device->model())
        return result;
    for (const QJsonValue& value : entries) {
        const TabInfo tab(value.toObject());
        if (tab.edited) {
            result.append(tab);
            continue;
        }
        // The saved copy is appended, not the product's, so its other fields keep their saved
        // values. The break keeps it single when two product tabs match.
        for (const TabInfo& product : productTabs) {
            if (sameTab(product, tab) && !product.edited) {
                result.append(tab);
                break;
            }
        }
    }
    return result;
}

bool sameTab(const TabInfo& a, const TabInfo& b)
{
    return a.tabName == b.tabName && a.url == b.url;
}

QJsonObject toJson(const TabInfo& tab)
{
    return QJsonObject{
        {QStringLiteral("tabName"), tab.tabName}, {QStringLiteral("url"), tab.url},
        {QStringLiteral("appid"), tab.appid},     {QStringLiteral("version"), tab.version},
        {QStringLiteral("remark"), tab.remark},   {QStringLiteral("tabId"), tab.tabId},
        {QStringLiteral("encryptParam"), tab.encryptParam}, {QStringLiteral("hidden"), tab.hidden},
        {QStringLiteral("edited"), tab.edited},   {QStringLiteral("action"), tab.action},
    };
}

} // namespace SavedTabs
