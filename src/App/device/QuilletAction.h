#pragma once

#include <QFlags>
#include <QMetaType>

// What a device asks for: the function (QuilletActionType) and how
// (QuilletFunctionFlags). Device logics emit them, the function dispatcher
// carries them out.
enum QuilletActionType : int {
    ActionType_AirMouse = -1,
    ActionType_Recording = 0,
    ActionType_AsrRecording = 1,
    ActionType_Laser = 2,
    ActionType_Magnifier = 3,
    ActionType_Spotlight = 4,
    ActionType_MKey = 5,
    ActionType_Volume = 6,
    ActionType_VoiceTyping = 7,
    ActionType_TranslationTyping = 8,
    ActionType_ScreenshotTranslation = 9,
    ActionType_SelectionTranslation = 10,
    ActionType_Enter = 11,
    ActionType_Backspace = 12,
    ActionType_Sensitivity = 13,
    ActionType_ShowDesktop = 14,
    ActionType_CustomShortcut = 15,
    ActionType_VoiceSearch = 16,
    ActionType_WebSearch = 17,
    ActionType_SwitchWindow = 18,
    ActionType_OpenWebPage = 19,
    ActionType_ChannelSwitch = 20,
    ActionType_AiPage = 21,
    ActionType_Chat = 22,
};

enum QuilletFunctionFlag : int {
    FunctionFlag_On = 0x1,
    FunctionFlag_Off = 0x2,
    FunctionFlag_Up = 0x4,
    FunctionFlag_Down = 0x8,
    FunctionFlag_Recognize = 0x10,
    FunctionFlag_Translate = 0x20,
    FunctionFlag_Subtitle = 0x40,
    FunctionFlag_VolumeWindow = 0x80,
    FunctionFlag_MessageOnly = 0x10000,
};
Q_DECLARE_FLAGS(QuilletFunctionFlags, QuilletFunctionFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(QuilletFunctionFlags)

// The voice functions, of which one runs at a time across devices.
inline bool isVoiceActionType(int type)
{
    return type == ActionType_Recording || type == ActionType_AsrRecording ||
           type == ActionType_VoiceTyping || type == ActionType_TranslationTyping ||
           type == ActionType_VoiceSearch;
}

Q_DECLARE_METATYPE(QuilletActionType)
Q_DECLARE_METATYPE(QuilletFunctionFlags)
