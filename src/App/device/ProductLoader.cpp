// Reading one product folder's device.json into a Product.
#include "device/Product.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/UiNames.h"
#include "util/ErrorReport.h"
#include "util/JsonHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A plain string, or an object of texts keyed by UI language code with "other"
// and "en" as fallbacks; any other value gives "".
QString localisedText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Only a plain string goes through uiDictionaryText; a text picked from an object below is
    // returned as it stands.
    if (value.isString())
        return uiDictionaryText(value.toString());
    if (!value.isObject())
        return QString();
    const QJsonObject texts = value.toObject();
    if (texts.isEmpty())
        return QString();
    // The order is the preference: with language "fr", an object holding "en" and "other" gives
    // the "other" text.
    for (const QString& name :
         {Configurations::instance().language, QStringLiteral("other"), QStringLiteral("en")}) {
        // Presence decides, not content, so an empty text under the current language is returned
        // and stops the fallback.
        if (texts.contains(name))
            return texts.value(name).toVariant().toString();
    }
    // QJsonObject keeps its keys sorted, so this is the alphabetically first language: "de" before
    // "ja", whatever the file's order. The empty check above is what makes begin() valid here.
    return texts.begin().value().toVariant().toString();
}

// An image file of the product: relative to its folder unless it is a
// built-in resource path (":...").
QString imagePath(const QJsonObject& object, const QString& key, const QString& folder,
                  const QString& defaultName = QString())
{
    QString name = object.value(key).toString();
    // The default also applies when the key is present but empty or not a string.
    if (name.isEmpty())
        name = defaultName;
    if (name.isEmpty() || name.startsWith(QLatin1Char(':')))
        return name;
    // The path is built without looking for the file, so users of it must cope with an image that
    // does not load, as the tab painting does.
    return folder + QLatin1Char('/') + name;
}

void readImageIfPresent(const QJsonObject& object, const QString& key, const QString& folder, QString* field)
{
    // An absent key leaves the field as it was; a key with an empty text clears it.
    if (object.contains(key))
        *field = imagePath(object, key, folder);
}

void readBoolIfPresent(const QJsonObject& object, const QString& key, bool* field)
{
    // A present value that is not a boolean reads as false, even where the field was true before.
    if (object.contains(key))
        *field = object.value(key).toBool();
}

// Ids are hexadecimal texts without prefix: "" or absent is -1, a text that is
// not a number 0.
int hexNumber(const QJsonObject& object, const QString& key)
{
    // Ids must be JSON strings: "1a2b" gives 6699, while the bare number 6699 is no string and
    // gives -1 like an absent id.
    const QString text = object.value(key).toString();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

Identification readIdentification(const QJsonObject& object)
{
    Identification entry;
    // NoModel replaces a missing or non-numeric model, so that the entry does not become one for
    // any model, which takes a negative number.
    entry.model = object.value(QLatin1String("model")).toInt(Identification::NoModel);
    entry.name = object.value(QLatin1String("name")).toString();
    // The key's presence makes this a BLE entry and ends the reading: the HID ids stay -1 and
    // rawdata keeps its default of true.
    if (object.contains(QLatin1String("uuid"))) {
        entry.uuid = object.value(QLatin1String("uuid")).toString();
        return entry;
    }
    readBoolIfPresent(object, QStringLiteral("ignore"), &entry.ignore);
    entry.reportId = hexNumber(object, QStringLiteral("reportId"));
    entry.vid = hexNumber(object, QStringLiteral("vid"));
    entry.pid = hexNumber(object, QStringLiteral("pid"));
    entry.usagePage = hexNumber(object, QStringLiteral("usagePage"));
    // An HID entry that does not mention rawdata gets false here, the opposite of the struct's
    // default that BLE entries keep.
    entry.rawdata = object.value(QLatin1String("rawdata")).toBool(false);
    return entry;
}

// A missing or wrongly typed member falls back to an empty text, false, zero or the field's
// default, so a single bad member does not make the load fail.
ProductInfo readInfo(const QJsonObject& o, const QString& folder)
{
    ProductInfo info;
    info.brand = localisedText(o, QStringLiteral("brand"));
    info.device = localisedText(o, QStringLiteral("device"));
    const QString displayName = localisedText(o, QStringLiteral("displayName"));
    info.displayName = LangHelper::getUIString(displayName, displayName);
    // With a default name the path is never empty: a product without this key points at tab.png in
    // its own folder.
    info.tabImage = imagePath(o, QStringLiteral("tabImage"), folder, QStringLiteral("tab.png"));
    info.productImage = imagePath(o, QStringLiteral("productImage"), folder, QStringLiteral("device.png"));
    // These four have no default file, so an empty path tells that the product names no such
    // image.
    readImageIfPresent(o, QStringLiteral("productTypeImage"), folder, &info.productTypeImage);
    readImageIfPresent(o, QStringLiteral("productMImage"), folder, &info.productMImage);
    readImageIfPresent(o, QStringLiteral("productTransImage"), folder, &info.productTransImage);
    readImageIfPresent(o, QStringLiteral("productAiImage"), folder, &info.productAiImage);
    info.brandImage = imagePath(o, QStringLiteral("brandImage"), folder, QStringLiteral("brand.png"));
    info.userManual = localisedText(o, QStringLiteral("userManual"));
    info.protocol = o.value(QLatin1String("protocol")).toString();
    info.productIntroUrl = o.value(QLatin1String("productIntroUrl")).toString();
    info.searchUrl = o.value(QLatin1String("searchUrl")).toString();
    info.downloadUrl = o.value(QLatin1String("downloadUrl")).toString();
    info.serviceImage = imagePath(o, QStringLiteral("serviceImage"), folder, QStringLiteral("service.png"));
    info.emailAddress = o.value(QLatin1String("emailAddress")).toString();
    info.titleImage = imagePath(o, QStringLiteral("titleImage"), folder);
    info.titleText = o.value(QLatin1String("titleText")).toString();
    info.productDesc1 = localisedText(o, QStringLiteral("productDesc1"));
    info.productDesc2 = localisedText(o, QStringLiteral("productDesc2"));
    info.edition = o.value(QLatin1String("edition")).toString();
    info.enableFunctions = o.value(QLatin1String("enableFunctions")).toString();
    info.disableFunctions = o.value(QLatin1String("disableFunctions")).toString();
    if (o.contains(QLatin1String("inputDevice")))
        info.inputDevice = o.value(QLatin1String("inputDevice")).toString();
    if (o.contains(QLatin1String("deviceCreateMode")))
        info.deviceCreateMode = o.value(QLatin1String("deviceCreateMode")).toInt(0);
    info.backgroundColor = o.value(QLatin1String("backgroundColor")).toString();
    info.titleTextColor = o.value(QLatin1String("titleTextColor")).toString();
    info.configPath = folder + QStringLiteral("/device.json");

    const QJsonValue buttons = o.value(QLatin1String("buttons"));
    // Kept as text rather than parsed further; anything but an array leaves it empty.
    if (buttons.isArray()) {
        info.buttons = QString::fromUtf8(QJsonDocument(buttons.toArray()).toJson());
        QLOG_DEBUG() << "device.productInfo.buttons:" << info.buttons;
    }
    readBoolIfPresent(o, QStringLiteral("mKeyShortClick"), &info.mKeyShortClick);
    readBoolIfPresent(o, QStringLiteral("useProxy"), &info.useProxy);
    info.showHiddenTab = o.value(QLatin1String("showHiddenTab")).toBool(false);
    readBoolIfPresent(o, QStringLiteral("speakerFunc"), &info.speakerFunc);
    readBoolIfPresent(o, QStringLiteral("ledControl"), &info.ledControl);
    readBoolIfPresent(o, QStringLiteral("mKeyGoogleEngine"), &info.mKeyGoogleEngine);

    // toArray() gives an empty array for a missing or different value, so the loop then does
    // nothing.
    for (const QJsonValue& element : o.value(QLatin1String("KeyAction")).toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject a = element.toObject();
        KeyAction action;
        action.key = a.value(QLatin1String("key")).toString();
        action.action = a.value(QLatin1String("action")).toString();
        action.url = a.value(QLatin1String("url")).toString();
        action.mark = a.value(QLatin1String("mark")).toString();
        action.extra = a.value(QLatin1String("extra")).toString();
        // File order matters: keyAction returns the first match, so of two entries with the same
        // key the later is never found. The window stays null until a page is preloaded.
        info.keyActions.append(action);
    }
    for (const QJsonValue& element : o.value(QLatin1String("devTab")).toArray()) {
        if (!element.isObject())
            continue;
        // A copy, so the name can be replaced by its UI text before TabInfo reads the object; the
        // parsed document stays unchanged.
        QJsonObject tab = element.toObject();
        const QString tabName = tab.value(QLatin1String("tabName")).toString();
        tab.insert(QStringLiteral("tabName"), LangHelper::getUIString(tabName, tabName));
        info.tabs.append(TabInfo(tab));
    }
    const QJsonValue setting = o.value(QLatin1String("setting"));
    // A setting that is not an object leaves the product with no defaults of its own.
    if (setting.isObject())
        info.setting = setting.toObject();
    return info;
}

} // namespace

std::optional<Product> Product::load(const QString& folder)
{
    const QString path = folder + QStringLiteral("/device.json");
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    QByteArray bytes;
    // A file that exists but cannot be opened goes on with empty bytes and is left to the object
    // check below.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const QJsonDocument document = JsonHelper::Parse(bytes);
    if (!document.isObject()) {
        REPORT_ERROR() << "Failed to load device config:" << path;
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    Product product;
    product.info = readInfo(object, folder);
    // An element that is not an object still adds a default entry, so positions match those in the
    // file. Having no uuid, that entry is passed over by getIdentify.
    for (const QJsonValue& element : object.value(QLatin1String("identification")).toArray())
        product.identifications.append(element.isObject() ? readIdentification(element.toObject())
                                                          : Identification());
    return product;
}
