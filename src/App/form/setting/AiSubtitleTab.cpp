/*
 * Builds the rows of the presentation settings, most of them editors registered under the name of
 * a settings field, and shows a sample subtitle window on demand. The sample takes its context
 * from the tab, so setContext has to come before showPreview. It closes itself after kPreviewMs,
 * or earlier when another sample replaces it or the tab is destroyed.
 */
#include "form/setting/AiSubtitleTab.h"

#include "qui/ui/FormItem.h"

#include <QTimer>

namespace {

constexpr int kPreviewMs = 2000;

} // namespace

AiSubtitleTab::AiSubtitleTab(QWidget* parent) : PointerSettingTab(tr("演讲设置"), parent)
{
    auto* hint = new FormItem(this);
    hint->setLabel(tr("短按：开始/结束 录音    长按：连接录音"));
    addRow(hint);
    const QStringList languages = {tr("中文"), tr("英文")};
    const QVariantList codes = {QStringLiteral("cn"), QStringLiteral("en")};
    addRow(addComboBoxItem(tr("识别语言"), languages, codes, this, {QStringLiteral("subtitle_identifyLanguage")}));
    addRow(addComboBoxItem(tr("翻译语言"), languages, codes, this, {QStringLiteral("subtitle_transLanguage")}));
    addRow(addSwitchItem(tr("字幕关闭"), this, {QStringLiteral("subtitle_ui_disable")}));
    addRow(addSwitchItem(tr("翻译关闭"), this, {QStringLiteral("subtitle_ui_identify_disable")}));
    // 24 is the record's default size.
    addRow(addComboBoxItem(tr("字体大小"), {tr("小"), tr("中"), tr("大")}, {18, 24, 30}, this,
                           {QStringLiteral("subtitle_ui_fontSize")}));
    addRow(addColorComboBoxItem(tr("识别文字颜色"), this, {QStringLiteral("subtitle_ui_identify_fontColor")}));
    addRow(addColorComboBoxItem(tr("翻译文字颜色"), this, {QStringLiteral("subtitle_ui_translate_fontColor")}));
    addRow(addColorComboBoxItem(tr("背景颜色"), this, {QStringLiteral("subtitle_ui_bakColor")}));
}

AiSubtitleTab::~AiSubtitleTab()
{
    // The preview has no parent widget, so nothing else would delete it along with the tab; on a
    // null pointer this does nothing.
    delete m_preview;
}

void AiSubtitleTab::showPreview(QString)
{
    // One preview at a time: a new one shows the settings as they are now.
    delete m_preview;
    auto* preview = new SubtitleWidget;
    m_preview = preview;
    preview->setContext(context());
    preview->resetPosition();
    preview->show();
    preview->applySettings();
    preview->showText(tr("预览效果!"));
    preview->showTranslatedText(QStringLiteral("This is preview!"));
    // The preview is also the timer's context object: if it is deleted early, its pending call is
    // dropped instead of running on a deleted window.
    QTimer::singleShot(kPreviewMs, preview, [preview] {
        preview->hide();
        preview->deleteLater();
    });
}
