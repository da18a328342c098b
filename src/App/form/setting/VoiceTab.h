#pragma once

#include "form/setting/PointerSettingTab.h"

// The pointer's recording settings ("智能录音设置"): the recognition language.
class VoiceTab : public PointerSettingTab
{
    Q_OBJECT

public:
    explicit VoiceTab(QWidget* parent = nullptr);
};
