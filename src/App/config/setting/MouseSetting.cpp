/*
 * Gives the mouse record its starting values, its copy operation and the table that maps members
 * to text names. A copy comes from the defaulted copy constructor, while the table has to be
 * extended by hand, so a new member is cloned at once but stays unmapped until it gets a
 * META_FIELD line.
 */
#include "config/setting/MouseSetting.h"

#include "config/setting/SettingFields.h"

MouseSetting::MouseSetting()
{
    deviceName = QStringLiteral("mouse");
    mKey_functions = QStringLiteral("7,8,16;11");
    mKey_functionIndex = 0;
}

DataCore* MouseSetting::clone() const
{
    return new MouseSetting(*this);
}

const MetaClass* MouseSetting::metaClass() const
{
    // slider_value is inherited and not part of BASE_SETTING_FIELDS, so this table maps it itself.
    META_CLASS_BEGIN(MouseSetting, "LasserControlSetting")
    BASE_SETTING_FIELDS()
    META_FIELD(Meta_Field_int, slider_value, "slider_value", false)
    META_FIELD(Meta_Field_bool, key_MidMouse_LongPress, "key_MidMouse_LongPress", false)
    META_FIELD(Meta_Field_QString, mKey_searchEngine, "mKey_searchEngine", false)
    META_FIELD(Meta_Field_QString, mKey_url, "mKey_url", false)
    META_FIELD(Meta_Field_int, mKey_shortcut_key, "mKey_shortcut_key", false)
    META_FIELD(Meta_Field_int, mKey_shortcut_modifiers, "mKey_shortcut_modifiers", false)
    META_FIELD(Meta_Field_QString, mKey_shortcut_Str, "mKey_shortcut_Str", false)
    META_FIELD(Meta_Field_QString, mTab_info, "mTab_info", false)
    META_FIELD(Meta_Field_QString, custom_key, "custom_key", false)
    META_FIELD(Meta_Field_int, trKeyLong_function, "trKeyLong_function", false)
    META_FIELD(Meta_Field_int, trKeyShort_function, "trKeyShort_function", false)
    META_FIELD(Meta_Field_int, aiKeyLong_function, "aiKeyLong_function", false)
    META_FIELD(Meta_Field_int, aiKeyShort_function, "aiKeyShort_function", false)
    META_CLASS_END()
}

int MouseSetting::settingKind() const
{
    return 1;
}
