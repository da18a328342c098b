#pragma once

#include "orm/data/NotifyData.h"

#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <QString>

// The settings record every device has: what its keys start, the languages of
// speech and translation, shortcuts, subtitle looks and the options of the web
// UI's device pages. Members are named after their JSON keys. Each device type
// has its own subclass; the store keeps one record per device key and saves it
// at every change.
class BaseSetting : public NotifyData
{
public:
    BaseSetting() = default;
    // The defaults, then the object's members.
    explicit BaseSetting(const QJsonObject& object);
    BaseSetting(const BaseSetting&) = default;
    BaseSetting& operator=(const BaseSetting&) = default;

    using NotifyData::setValue;
    // "key" names the record's file and is set only by the store: writes by
    // name (the web UI's applyValues) leave it alone.
    void setValue(const QString& name, const QString& text) override;
    void setValue(const QString& name, const QVariant& value) override;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;
    // 0 pointer, 1 mouse and pod mouse, 2 this generic record.
    virtual int settingKind() const;

    // The parts of asr_languageAndAccent: "language[,accent[,resultLanguage]]".
    QString asrLanguage() const;
    QString asrAccent() const;
    QString asrResultLanguage() const;

    QString key;
    QString deviceName = QStringLiteral("unknown");
    QString serialNumber = QStringLiteral("sn");
    QString mKey_functions;
    int mKey_functionIndex = -1;
    int mKey_function = -1;
    QString asr_languageAndAccent = QStringLiteral("main");
    int asr_typingOutputMode = 0;
    bool asr_enablePtt = true;
    bool asr_enableWpgs = true;
    bool getword_enable = false;
    QString getword_tranFromLanguage = QStringLiteral("auto");
    QString getword_tranToLanguage = QStringLiteral("en");
    QString snapshot_ocrLanguage = QStringLiteral("auto");
    QString snapshot_tranFromLanguage = QStringLiteral("auto");
    QString snapshot_tranToLanguage = QStringLiteral("en");
    QString snapshot_shortcut = QStringLiteral("Ctrl+Q");
    QString translation_fromLanguage = QStringLiteral("auto");
    QString translation_toLanguage = QStringLiteral("en");
    bool translation_dialogMode = false;
    int translation_fontSize = 9;
    bool record_enableMicTray = true;
    QString search_engine = defaultSearchPrefix();
    int slider_value = 0; // mapped by the mouse table only
    QString shortcut_typing = QStringLiteral("F2");
    QString shortcut_translation = QStringLiteral("F12");
    QString shortcut_search = QStringLiteral("F11");
    bool isWin11 = false;
    int mKeyLong_function = -1;
    int mKeyShort_function = -1;
    bool chat_enable = false;
    bool double_subtitle_ui_identify_disable = false;
    bool double_subtitle_ui_disable = false;
    bool double_subtitle_ui_trans_disable = false;
    int double_subtitle_ui_fontSize = 18;
    QString double_subtitle_ui_speaker_fontColor = QStringLiteral("#EF9612");
    QString double_subtitle_ui_record_fontColor = QStringLiteral("#FFFFFF");
    QString double_subtitle_ui_bakColor = QStringLiteral("#000000");
    QString double_subtitle_identifyLanguage = QStringLiteral("auto");
    QString double_subtitle_transLanguage = QStringLiteral("en");

    // The web search's query prefix and host, build settings.
    static QString defaultSearchPrefix();
    static QString defaultSearchHost();

private:
    bool isReadOnlyField(const QString& name) const;
};

// "600*400" or "400,266" as a size; (0, 0) for any other form, 0 for a part
// that is not a number.
QSize parseSizeString(const QString& text);
// The colour of a "#..." text; opaque black for any other text.
QColor colorFromString(const QString& text);
