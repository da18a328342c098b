/*
 * Turns the hardware record into compact JSON text, with the member names as keys.
 */
#include "device/mouse/MouseHardwareSetting.h"

#include <QJsonDocument>
#include <QJsonObject>

QString MouseHardwareSetting::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("iC"), iC);
    object.insert(QStringLiteral("dpi"), dpi);
    object.insert(QStringLiteral("dpiIndex"), dpiIndex);
    object.insert(QStringLiteral("enableOpenUrl"), enableOpenUrl);
    // Unset and off both become false here, while enableOpenUrl keeps its number, -1 included.
    object.insert(QStringLiteral("enableLight"), enableLight == 1);
    object.insert(QStringLiteral("isBlueTooth"), isBlueTooth);
    object.insert(QStringLiteral("battery"), battery);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
