/*
 * Turns stored codes and keys into display texts. Function names come from a fixed table that is
 * translated once, at the first lookup, and then kept. Product names and manual addresses live in
 * uiDictionary, which loadUiDictionary can refill after a change of UI language. uiDictionaryText
 * reads that map and falls back to LangHelper for keys it does not hold.
 */
#include "config/UiNames.h"

#include "LangHelper.h"
#include "config/Configurations.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QStringList>
#include <QVariant>

namespace {

// The code is already the sum of base and code that functionTypeName looks up. The text is the
// untranslated source: QT_TRANSLATE_NOOP only marks it for extraction, and functionNames does the
// translating.
struct FunctionName
{
    int code;
    const char* text;
};

// QuilletActionType + 1000, effect modes, 2000 + target kind. No names for
// 1000 (recording) and 1021 (AI page).
const FunctionName kFunctionNames[] = {
    {-2, QT_TRANSLATE_NOOP("TUI", "飞鼠")},           // effect mode: air mouse
    {0, QT_TRANSLATE_NOOP("TUI", "聚光灯")},          // effect mode: spotlight
    {1, QT_TRANSLATE_NOOP("TUI", "放大镜")},          // effect mode: magnifier
    {2, QT_TRANSLATE_NOOP("TUI", "数码光")},          // effect mode: laser
    {999, QT_TRANSLATE_NOOP("TUI", "飞鼠")},          // ActionType_AirMouse
    {1001, QT_TRANSLATE_NOOP("TUI", "录音")},         // ActionType_AsrRecording
    {1002, QT_TRANSLATE_NOOP("TUI", "数码光")},       // ActionType_Laser
    {1003, QT_TRANSLATE_NOOP("TUI", "放大镜")},       // ActionType_Magnifier
    {1004, QT_TRANSLATE_NOOP("TUI", "聚光灯")},       // ActionType_Spotlight
    {1005, QT_TRANSLATE_NOOP("TUI", "M键")},          // ActionType_MKey
    {1006, QT_TRANSLATE_NOOP("TUI", "音量调节")},     // ActionType_Volume
    {1007, QT_TRANSLATE_NOOP("TUI", "语音打字")},     // ActionType_VoiceTyping
    {1008, QT_TRANSLATE_NOOP("TUI", "翻译打字")},     // ActionType_TranslationTyping
    {1009, QT_TRANSLATE_NOOP("TUI", "截屏翻译")},     // ActionType_ScreenshotTranslation
    {1010, QT_TRANSLATE_NOOP("TUI", "划词翻译")},     // ActionType_SelectionTranslation
    {1011, QT_TRANSLATE_NOOP("TUI", "回车")},         // ActionType_Enter
    {1012, QT_TRANSLATE_NOOP("TUI", "回退")},         // ActionType_Backspace
    {1013, QT_TRANSLATE_NOOP("TUI", "灵敏度")},       // ActionType_Sensitivity
    {1014, QT_TRANSLATE_NOOP("TUI", "返回桌面")},     // ActionType_ShowDesktop
    {1015, QT_TRANSLATE_NOOP("TUI", "自定义快捷键")}, // ActionType_CustomShortcut
    {1016, QT_TRANSLATE_NOOP("TUI", "语音搜索")},     // ActionType_VoiceSearch
    {1017, QT_TRANSLATE_NOOP("TUI", "一键百度")},     // ActionType_WebSearch
    {1018, QT_TRANSLATE_NOOP("TUI", "切换窗口")},     // ActionType_SwitchWindow
    {1019, QT_TRANSLATE_NOOP("TUI", "一键打开网页")}, // ActionType_OpenWebPage
    {1020, QT_TRANSLATE_NOOP("TUI", "多通道切换")},   // ActionType_ChannelSwitch
    {1022, QT_TRANSLATE_NOOP("TUI", "对话")},         // ActionType_Chat
    {2000, QT_TRANSLATE_NOOP("TUI", "程序/文件")},    // target kind: program or file
    {2001, QT_TRANSLATE_NOOP("TUI", "文件夹")},       // target kind: folder
    {2002, QT_TRANSLATE_NOOP("TUI", "网址")},         // target kind: web address
};

// Built at the first call and not at program start, so that the translators can be installed
// before it. A call made too early would keep the source texts for the rest of the run.
const QMap<int, QString>& functionNames()
{
    static const QMap<int, QString> names = [] {
        QMap<int, QString> map;
        for (const FunctionName& entry : kFunctionNames)
            map.insert(entry.code, QCoreApplication::translate("TUI", entry.text));
        return map;
    }();
    return names;
}

// Accepts the setting as a list or as one text, because an unquoted value with commas reads back
// as a list. Names are trimmed and blank ones dropped, so "A1, ,B2" gives A1 and B2, and an unset
// value gives no models.
QStringList manualModels()
{
    const QVariant value = Configurations::instance().value(QStringLiteral("/Setting/ManualModels"));
    const QStringList models = value.type() == QVariant::StringList
                                   ? value.toStringList()
                                   : value.toString().split(QLatin1Char(','));
    QStringList result;
    for (const QString& model : models) {
        if (!model.trimmed().isEmpty())
            result << model.trimmed();
    }
    return result;
}

} // namespace

QMap<QString, QString> uiDictionary;

// Base 1000 with code 7 finds entry 1007, and base 2000 with code 1 finds 2001. Code -1 with base
// 1000 reaches 999, the air mouse.
QString functionTypeName(int base, int code)
{
    return functionNames().value(base + code);
}

// Appends to what the box already holds. The item data is the bare code without the base, and a
// code without a name still gets an item, with an empty text.
void fillFunctionTypeCombo(QComboBox* box, int base, QVector<int> codes)
{
    for (const int code : codes)
        box->addItem(QIcon(), functionTypeName(base, code), code);
}

void loadUiDictionary()
{
    uiDictionary.insert(QStringLiteral("KEY_PRODUCT_MOUSE"),
                        LangHelper::getUIString(QStringLiteral("mouse"), QStringLiteral("鼠标")));
    uiDictionary.insert(QStringLiteral("KEY_PRODUCT_KEYBOARD"),
                        LangHelper::getUIString(QStringLiteral("keyboard"), QStringLiteral("键盘")));
    // Each UI language's translation file gives its own manual address; the
    // models are product data.
    for (const QString& model : manualModels()) {
        const QString key = QStringLiteral("KEY_MANUAL_") + model;
        // The key doubles as the source text, so a model without a translated address gets the key
        // itself, such as "KEY_MANUAL_A1", as its entry.
        uiDictionary.insert(key, QCoreApplication::translate("TUrl", key.toUtf8().constData()));
    }
}

QString uiDictionaryText(const QString& key)
{
    if (key.isEmpty())
        return QString();
    // constFind leaves the map unchanged for an unknown key, where the index operator would add an
    // empty entry. A stored empty text counts as found and is returned as it is.
    const auto it = uiDictionary.constFind(key);
    if (it != uiDictionary.constEnd())
        return it.value();
    return LangHelper::getUIString(key, key);
}
