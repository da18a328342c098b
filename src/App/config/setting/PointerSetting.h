#pragma once

#include "config/setting/BaseSetting.h"

// Settings of a presenter pointer: subtitles and the laser, spotlight and
// magnifier overlays.
class PointerSetting : public BaseSetting
{
public:
    PointerSetting();
    PointerSetting(const PointerSetting&) = default;
    PointerSetting& operator=(const PointerSetting&) = default;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;
    int settingKind() const override;

    bool subtitle_ui_disable = false;
    bool subtitle_ui_identify_disable = false;
    QString subtitle_identifyLanguage = QStringLiteral("cn");
    QString subtitle_transLanguage = QStringLiteral("en");
    int subtitle_ui_fontSize = 24;
    QString subtitle_ui_identify_fontColor = QStringLiteral("#00FF00");
    QString subtitle_ui_translate_fontColor = QStringLiteral("#FFFFFF");
    QString subtitle_ui_bakColor = QStringLiteral("#000000");
    // Recognition language of recordings: "zh" or "en".
    QString asr_identifyLanguage = QStringLiteral("zh");
    QString mKey_cursorColor = QStringLiteral("#FF0000");
    int mKey_cursorRadius = 25;
    int mKey_spotLightRadius = 100;
    QString mKey_magnifierSize = QStringLiteral("600*400"); // see parseSizeString
    double mKey_magnifierRatio = 2.0;
};

// Settings of the pod mouse. A pointer record by class, but a mouse by kind,
// and its subtitle members never travel in JSON.
class PodMouseSetting : public PointerSetting
{
public:
    PodMouseSetting();
    PodMouseSetting(const PodMouseSetting&) = default;
    PodMouseSetting& operator=(const PodMouseSetting&) = default;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;
    int settingKind() const override;

    bool m_enableScale = true;
    bool m_enableEdgeScroll = true;
    bool m_enableSmoothScroll = true;
    int m_fingerLeftSwing = 1;
    int m_fingerRightSwing = 1;
    bool m_gptMode = true;
    QString m_hiddenMenu;
};
