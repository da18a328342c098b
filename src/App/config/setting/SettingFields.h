#pragma once

// The fields every settings table maps, for use between META_CLASS_BEGIN and
// META_CLASS_END of a settings class. None is percent-encoded.
#define BASE_SETTING_FIELDS()                                                                                \
    META_FIELD(Meta_Field_QString, key, "key", false)                                                        \
    META_FIELD(Meta_Field_QString, deviceName, "deviceName", false)                                          \
    META_FIELD(Meta_Field_QString, serialNumber, "serialNumber", false)                                      \
    META_FIELD(Meta_Field_QString, mKey_functions, "mKey_functions", false)                                  \
    META_FIELD(Meta_Field_int, mKey_functionIndex, "mKey_functionIndex", false)                              \
    META_FIELD(Meta_Field_int, mKey_function, "mKey_function", false)                                        \
    META_FIELD(Meta_Field_QString, asr_languageAndAccent, "asr_languageAndAccent", false)                    \
    META_FIELD(Meta_Field_int, asr_typingOutputMode, "asr_typingOutputMode", false)                          \
    META_FIELD(Meta_Field_bool, asr_enablePtt, "asr_enablePtt", false)                                       \
    META_FIELD(Meta_Field_bool, asr_enableWpgs, "asr_enableWpgs", false)                                     \
    META_FIELD(Meta_Field_bool, getword_enable, "getword_enable", false)                                     \
    META_FIELD(Meta_Field_QString, getword_tranFromLanguage, "getword_tranFromLanguage", false)              \
    META_FIELD(Meta_Field_QString, getword_tranToLanguage, "getword_tranToLanguage", false)                  \
    META_FIELD(Meta_Field_QString, snapshot_ocrLanguage, "snapshot_ocrLanguage", false)                      \
    META_FIELD(Meta_Field_QString, snapshot_tranFromLanguage, "snapshot_tranFromLanguage", false)            \
    META_FIELD(Meta_Field_QString, snapshot_tranToLanguage, "snapshot_tranToLanguage", false)                \
    META_FIELD(Meta_Field_QString, snapshot_shortcut, "snapshot_shortcut", false)                            \
    META_FIELD(Meta_Field_QString, translation_fromLanguage, "translation_fromLanguage", false)              \
    META_FIELD(Meta_Field_QString, translation_toLanguage, "translation_toLanguage", false)                  \
    META_FIELD(Meta_Field_bool, translation_dialogMode, "translation_dialogMode", false)                     \
    META_FIELD(Meta_Field_int, translation_fontSize, "translation_fontSize", false)                          \
    META_FIELD(Meta_Field_bool, record_enableMicTray, "record_enableMicTray", false)                         \
    META_FIELD(Meta_Field_QString, search_engine, "search_engine", false)                                    \
    META_FIELD(Meta_Field_QString, shortcut_typing, "shortcut_typing", false)                                \
    META_FIELD(Meta_Field_QString, shortcut_translation, "shortcut_translation", false)                      \
    META_FIELD(Meta_Field_QString, shortcut_search, "shortcut_search", false)                                \
    META_FIELD(Meta_Field_bool, isWin11, "isWin11", false)                                                   \
    META_FIELD(Meta_Field_int, mKeyLong_function, "mKeyLong_function", false)                                \
    META_FIELD(Meta_Field_int, mKeyShort_function, "mKeyShort_function", false)                              \
    META_FIELD(Meta_Field_bool, chat_enable, "chat_enable", false)                                           \
    META_FIELD(Meta_Field_bool, double_subtitle_ui_identify_disable, "double_subtitle_ui_identify_disable",  \
               false)                                                                                        \
    META_FIELD(Meta_Field_bool, double_subtitle_ui_disable, "double_subtitle_ui_disable", false)             \
    META_FIELD(Meta_Field_bool, double_subtitle_ui_trans_disable, "double_subtitle_ui_trans_disable", false) \
    META_FIELD(Meta_Field_int, double_subtitle_ui_fontSize, "double_subtitle_ui_fontSize", false)            \
    META_FIELD(Meta_Field_QString, double_subtitle_ui_speaker_fontColor,                                     \
               "double_subtitle_ui_speaker_fontColor", false)                                                \
    META_FIELD(Meta_Field_QString, double_subtitle_ui_record_fontColor,                                      \
               "double_subtitle_ui_record_fontColor", false)                                                 \
    META_FIELD(Meta_Field_QString, double_subtitle_ui_bakColor, "double_subtitle_ui_bakColor", false)        \
    META_FIELD(Meta_Field_QString, double_subtitle_identifyLanguage, "double_subtitle_identifyLanguage",     \
               false)                                                                                        \
    META_FIELD(Meta_Field_QString, double_subtitle_transLanguage, "double_subtitle_transLanguage", false)

// The five overlay fields the pointer and pod-mouse tables share.
#define POINTER_OVERLAY_FIELDS()                                                                             \
    META_FIELD(Meta_Field_QString, mKey_cursorColor, "mKey_cursorColor", false)                              \
    META_FIELD(Meta_Field_int, mKey_cursorRadius, "mKey_cursorRadius", false)                                \
    META_FIELD(Meta_Field_int, mKey_spotLightRadius, "mKey_spotLightRadius", false)                          \
    META_FIELD(Meta_Field_QString, mKey_magnifierSize, "mKey_magnifierSize", false)                          \
    META_FIELD(Meta_Field_double, mKey_magnifierRatio, "mKey_magnifierRatio", false)
