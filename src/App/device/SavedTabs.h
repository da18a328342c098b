#pragma once

#include "device/Product.h"

#include <QJsonObject>
#include <QVector>

class DeviceContext;

// The AI page list a mouse's user saved (the settings field mTab_info:
// {"tabModel": model, "tabArr": [tab objects]}) and how it meets the
// product's pages.
namespace SavedTabs {

// The saved tabs that still count, in saved order: those the user made or
// changed, and catalogue tabs the product still has unchanged. Empty without
// a mouse record, for a list of another model, or one that does not parse.
QVector<TabInfo> saved(const DeviceContext* context, const QVector<TabInfo>& productTabs);
// Same name and address.
bool sameTab(const TabInfo& a, const TabInfo& b);
// The tab object with every member of the page list.
QJsonObject toJson(const TabInfo& tab);

} // namespace SavedTabs
