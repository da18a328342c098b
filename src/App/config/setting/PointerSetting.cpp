/*
 * Implements the two pointer-family records: construction, cloning, field table and kind. The pod
 * mouse derives from the pointer and so inherits its members, but it builds its own table from the
 * base fields, the shared overlay fields and its own, without chaining to the pointer's table.
 * Both tables carry the same name, "LasserControlSetting".
 */
#include "config/setting/PointerSetting.h"

#include "config/setting/SettingFields.h"

PointerSetting::PointerSetting()
{
    deviceName = QStringLiteral("pointer");
    mKey_functions = QStringLiteral("3,2,0,1");
    mKey_functionIndex = 0;
}

DataCore* PointerSetting::clone() const
{
    return new PointerSetting(*this);
}

const MetaClass* PointerSetting::metaClass() const
{
    META_CLASS_BEGIN(PointerSetting, "LasserControlSetting")
    BASE_SETTING_FIELDS()
    META_FIELD(Meta_Field_bool, subtitle_ui_disable, "subtitle_ui_disable", false)
    META_FIELD(Meta_Field_bool, subtitle_ui_identify_disable, "subtitle_ui_identify_disable", false)
    META_FIELD(Meta_Field_QString, subtitle_identifyLanguage, "subtitle_identifyLanguage", false)
    META_FIELD(Meta_Field_QString, subtitle_transLanguage, "subtitle_transLanguage", false)
    META_FIELD(Meta_Field_int, subtitle_ui_fontSize, "subtitle_ui_fontSize", false)
    META_FIELD(Meta_Field_QString, subtitle_ui_identify_fontColor, "subtitle_ui_identify_fontColor", false)
    META_FIELD(Meta_Field_QString, subtitle_ui_translate_fontColor, "subtitle_ui_translate_fontColor", false)
    META_FIELD(Meta_Field_QString, subtitle_ui_bakColor, "subtitle_ui_bakColor", false)
    META_FIELD(Meta_Field_QString, asr_identifyLanguage, "asr_identifyLanguage", false)
    POINTER_OVERLAY_FIELDS()
    META_CLASS_END()
}

int PointerSetting::settingKind() const
{
    return 0;
}

// The PointerSetting constructor has already run, so these lines replace its values: deviceName
// goes from "pointer" to "podmouse" and the index from 0 to -1.
PodMouseSetting::PodMouseSetting()
{
    deviceName = QStringLiteral("podmouse");
    mKey_functions = QStringLiteral("-1,4");
    mKey_functionIndex = -1;
    mKey_function = -1;
}

// Without this override a pod mouse would be cloned as a plain PointerSetting and lose its own
// members.
DataCore* PodMouseSetting::clone() const
{
    return new PodMouseSetting(*this);
}

const MetaClass* PodMouseSetting::metaClass() const
{
    META_CLASS_BEGIN(PodMouseSetting, "LasserControlSetting")
    BASE_SETTING_FIELDS()
    POINTER_OVERLAY_FIELDS()
    META_FIELD(Meta_Field_bool, m_enableScale, "m_enableScale", false)
    META_FIELD(Meta_Field_bool, m_enableEdgeScroll, "m_enableEdgeScroll", false)
    META_FIELD(Meta_Field_bool, m_enableSmoothScroll, "m_enableSmoothScroll", false)
    META_FIELD(Meta_Field_int, m_fingerLeftSwing, "m_fingerLeftSwing", false)
    META_FIELD(Meta_Field_int, m_fingerRightSwing, "m_fingerRightSwing", false)
    META_FIELD(Meta_Field_bool, m_gptMode, "m_gptMode", false)
    META_FIELD(Meta_Field_QString, m_hiddenMenu, "m_hiddenMenu", false)
    META_CLASS_END()
}

// MouseSetting returns 1 as well, so the kind alone does not tell which class a record has.
int PodMouseSetting::settingKind() const
{
    return 1;
}
