#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <deque>
#include <optional>

class WebWindow;

// What one special key of a product does. The texts come from the catalogue;
// window is the page the device logic preloaded for the action (not owned).
struct KeyAction
{
    QString key;
    QString action;
    QString url;
    QString mark;
    QString extra;
    WebWindow* window = nullptr;
};

// One web tab of the main window, from a product's "devTab" list or a saved
// tab list.
struct TabInfo
{
    TabInfo() = default;
    // The members of the same names; absent texts empty, absent flags false.
    explicit TabInfo(const QJsonObject& object);

    QString tabName;
    QString tabId;
    QString url;
    QString appid;
    QString version;
    QString remark;
    QString encryptParam;
    bool hidden = false;
    bool edited = false;
    QString action;
    int reserved = 0;
};

// How a physical device is recognised: a HID entry (ids, usage page) or a BLE
// entry (a service identifier).
struct Identification
{
    // Model of an entry that names none; only a device reporting it matches.
    static constexpr int NoModel = 999999;

    // Text that must contain the device's product (HID) or BLE name; empty = any.
    QString name;
    int reportId = -1;
    int vid = -1;
    int pid = -1;
    // -1 (when matching, anything <= 0) = any.
    int usagePage = -1;
    // Negative = any model.
    int model = NoModel;
    // Non-empty marks a BLE entry.
    QString uuid;
    // HID only: accept the device whatever its ids.
    bool ignore = false;
    // Voice arrives as raw data in the device's reports (else through a USB
    // microphone).
    bool rawdata = true;

    bool isBle() const { return !uuid.isEmpty(); }
    // " BlueTooth <name>: UUID: ..." or " HID <name>: Report ID: 0x.. ...".
    QString toString() const;
};

// A product's description from its device.json.
struct ProductInfo
{
    QString brand;
    QString device;
    QString displayName;
    QString tabImage;
    QString productImage;
    QString productTypeImage;
    QString productMImage;
    QString productTransImage;
    QString productAiImage;
    QString brandImage;
    QString userManual;
    QString protocol;
    QString productIntroUrl;
    QString searchUrl;
    QString downloadUrl;
    QString serviceImage;
    QString emailAddress;
    QString titleImage;
    QString titleText;
    QString productDesc1;
    QString productDesc2;
    QString edition;
    QString enableFunctions;
    QString disableFunctions;
    QString inputDevice;
    // 1 = matched without the model rule.
    int deviceCreateMode = 0;
    QString backgroundColor;
    QString titleTextColor;
    // <product folder>/device.json
    QString configPath;
    // The "buttons" array as indented JSON text.
    QString buttons;
    bool mKeyShortClick = false;
    bool useProxy = false;
    bool showHiddenTab = false;
    bool speakerFunc = false;
    bool ledControl = false;
    bool mKeyGoogleEngine = false;
    QVector<KeyAction> keyActions;
    QVector<TabInfo> tabs;
    // Default settings values of the product.
    QJsonObject setting;

    // The first action whose key equals the text, ignoring case; null when none.
    KeyAction* keyAction(const QString& key);
    const KeyAction* keyAction(const QString& key) const;
};

// One catalogue entry of a factory.
struct Product
{
    ProductInfo info;
    QVector<Identification> identifications;

    // The product's file in <folder>/device.json; nothing when the file is
    // missing (silently) or is not a JSON object (reported).
    static std::optional<Product> load(const QString& folder);

    // The first BLE entry whose name is empty or contains the device name and
    // whose uuid occurs in the service text (both ignoring case); null when none.
    const Identification* getIdentify(const QString& deviceName, const QString& serviceText) const;

    // The developer dump: the description in a code block, then the
    // identifications as an ordered list.
    QString toMarkdown() const;
};

// A factory's catalogue. Contexts point into it: appending keeps every entry
// where it is, and a reload retires the old catalogue instead of freeing it.
using ProductCatalogue = std::deque<Product>;
