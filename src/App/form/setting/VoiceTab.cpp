/*
 * Fills the recording tab with a language choice kept in "asr_identifyLanguage" and a tip on how
 * long and short presses record.
 */
#include "form/setting/VoiceTab.h"

#include "qui/ui/FormItem.h"

VoiceTab::VoiceTab(QWidget* parent) : PointerSettingTab(tr("智能录音设置"), parent)
{
    addRow(addComboBoxItem(tr("识别语言"), {tr("中文"), tr("英文")}, {QStringLiteral("zh"), QStringLiteral("en")},
                           this, {QStringLiteral("asr_identifyLanguage")}));
    auto* tip = new FormItem(this);
    tip->setTip(tr("「录音键」长按持续录音，松手结束；短按开始录音，再按停止"));
    addRow(tip);
}
