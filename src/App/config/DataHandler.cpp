/*
 * Turns JSON text into hotword or keyword records for the list handlers. Both public functions
 * share one template, which checks each object's declared type against the record type before
 * converting it.
 */
#include "config/DataHandler.h"

#include "qui/ui/QUIHelper.h"
#include "util/JsonHelper.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

template <typename T> bool importList(const QString& jsonText, QVector<T>& items)
{
    const QJsonDocument document = JsonHelper::ParseString(jsonText, false);
    // A default-made record supplies the expected type name, so the template needs no parameter
    // for it.
    const QString expected = T().entityType();
    if (!document.isArray())
        return false;
    const QJsonArray array = document.array();
    items.reserve(items.size() + array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QString actual = object.value(QLatin1String("entityType")).toString();
        // An object without "entityType" yields an empty text here and is compared like any other.
        if (actual != expected) {
            const QString message =
                QCoreApplication::translate("TNotify", "导入数据的实际类型为%1, 和预期类型%2不匹配")
                    .arg(actual, expected);
            QUIHelper::showMessageBox(message, 0);
            // With a mismatch in the second of three objects, the first stays in items and the
            // third is never looked at.
            return true;
        }
        T record;
        record.fromJson(object);
        items.append(record);
    }
    return false;
}

} // namespace

bool importHotwords(const QString& jsonText, QVector<HotwordVO>& items)
{
    return importList(jsonText, items);
}

bool importKeywords(const QString& jsonText, QVector<KeywordVO>& items)
{
    return importList(jsonText, items);
}
