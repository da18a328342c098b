/*
 * Reads web tabs from JSON, finds a product's key actions and BLE identifications, and renders
 * products as text for logs and the developer dump. Both lookups scan in catalogue order and
 * return a pointer to the first match, or null. Those pointers lead into the product's own
 * vectors, so they hold only while the product lives and its vectors are not changed.
 */
#include "device/Product.h"

#include "QsLog.h"

namespace {

// The width is a minimum filled with zeros: 0x1a at width 4 gives "001a", and longer values are
// not cut.
QString hex(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

} // namespace

// A value of the wrong JSON type counts as absent: a tabId written as the number 5 becomes an
// empty text.
TabInfo::TabInfo(const QJsonObject& object)
    : tabName(object.value(QLatin1String("tabName")).toString()),
      tabId(object.value(QLatin1String("tabId")).toString()),
      url(object.value(QLatin1String("url")).toString()),
      appid(object.value(QLatin1String("appid")).toString()),
      version(object.value(QLatin1String("version")).toString()),
      remark(object.value(QLatin1String("remark")).toString()),
      encryptParam(object.value(QLatin1String("encryptParam")).toString()),
      hidden(object.value(QLatin1String("hidden")).toBool()),
      edited(object.value(QLatin1String("edited")).toBool()),
      action(object.value(QLatin1String("action")).toString())
{}

QString Identification::toString() const
{
    if (isBle())
        return QStringLiteral(" BlueTooth ") + name + QStringLiteral(": UUID: ") + uuid +
               QStringLiteral(" Model: ") + QString::number(model);
    return QStringLiteral(" HID ") + name + QStringLiteral(": Report ID: 0x") + hex(reportId, 2) +
           QStringLiteral(", VID: 0x") + hex(vid, 4) + QStringLiteral(", PID: 0x") + hex(pid, 4) +
           QStringLiteral(", Usage Page: 0x") + hex(usagePage, 4) + QStringLiteral(", Is Rawdata: ") +
           QString::number(rawdata ? 1 : 0) + QStringLiteral(" , Model: ") + QString::number(model);
}

KeyAction* ProductInfo::keyAction(const QString& key)
{
    // Iterates by reference so the caller gets the stored entry itself; a window set through the
    // pointer stays with the product.
    for (KeyAction& action : keyActions) {
        if (action.key.compare(key, Qt::CaseInsensitive) == 0)
            return &action;
    }
    return nullptr;
}

const KeyAction* ProductInfo::keyAction(const QString& key) const
{
    return const_cast<ProductInfo*>(this)->keyAction(key);
}

const Identification* Product::getIdentify(const QString& deviceName, const QString& serviceText) const
{
    for (const Identification& entry : identifications) {
        QLOG_TRACE() << "getIdentify:" << entry.name << "," << deviceName << ";" << entry.uuid << ","
                     << serviceText;
        // Skips HID entries. Without this an empty uuid would match, since every text contains the
        // empty string.
        if (entry.uuid.isEmpty())
            continue;
        // The entry's name must contain the device's, not the reverse: entry "Voice Mouse Pro"
        // accepts device "voice mouse" but not "Voice Mouse Pro 2". An empty device name passes.
        if (!entry.name.isEmpty() && !entry.name.contains(deviceName, Qt::CaseInsensitive))
            continue;
        if (serviceText.contains(entry.uuid, Qt::CaseInsensitive))
            return &entry;
    }
    return nullptr;
}

QString Product::toMarkdown() const
{
    const QString fence = QStringLiteral("```\n");
    // Built by joining, so a "%1" inside a catalogue text stays as it is.
    const QString text =
        QStringLiteral("Brand: ") + info.brand + QStringLiteral("\nName: ") + info.device +
        QStringLiteral("\nDisplay Name: ") + info.displayName + QStringLiteral("\nIcon: ") + info.tabImage +
        QStringLiteral("\nProduct Image: ") + info.productImage + QStringLiteral("\nBrand Image: ") +
        info.brandImage + QStringLiteral("\nProduct Intro URL: ") + info.userManual +
        QStringLiteral("\nProduct Description 1: ") + QStringLiteral("\nProduct Description 2: ") +
        QStringLiteral("\nEdition: ") + info.edition;
    // The closing fence needs a line of its own to end the code block, hence the newline before
    // it.
    QString out = fence + text + QLatin1Char('\n') + fence + QLatin1Char('\n');
    out += QStringLiteral("#### 识别标识 \n<ol>");
    for (const Identification& entry : identifications)
        out += QStringLiteral("<li>") + entry.toString() + QStringLiteral("</li>\n");
    out += QStringLiteral("</ol>");
    return out;
}
