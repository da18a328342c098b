/*
 * Holds the mouse's own fields and their defaults on top of the shared base record, and overrides
 * the three virtual methods through which it is copied, mapped and classified.
 */
#pragma once

#include "config/setting/BaseSetting.h"

// Settings of a voice mouse.
class MouseSetting : public BaseSetting
{
public:
    // Sets inherited members only; the defaults of this class stand beside its fields.
    MouseSetting();
    MouseSetting(const MouseSetting&) = default;
    MouseSetting& operator=(const MouseSetting&) = default;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;
    int settingKind() const override;

    bool key_MidMouse_LongPress = false;
    QString mKey_searchEngine = defaultSearchHost();
    QString mKey_url;
    int mKey_shortcut_key = 0;
    int mKey_shortcut_modifiers = 0;
    QString mKey_shortcut_Str;
    QString mTab_info;
    QString custom_key = QStringLiteral("[0,0,0,0,0,0]");
    int trKeyLong_function = 8;
    int trKeyShort_function = 9;
    int aiKeyLong_function = 23;
    int aiKeyShort_function = 21;
};
