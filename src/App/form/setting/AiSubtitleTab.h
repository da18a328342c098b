#pragma once

#include "form/floating/SubtitleWidget.h"
#include "form/setting/PointerSettingTab.h"

#include <QPointer>

// The pointer's presentation settings ("演讲设置"): subtitle languages, the
// subtitle and translation switches, font size and colours.
class AiSubtitleTab : public PointerSettingTab
{
    Q_OBJECT

public:
    explicit AiSubtitleTab(QWidget* parent = nullptr);
    ~AiSubtitleTab() override;

    // The preview window while it is shown, else null.
    SubtitleWidget* preview() const { return m_preview; }

public slots:
    // A subtitle window for the tab's device with a sample text and its
    // translation, for two seconds.
    void showPreview(QString value);

private:
    QPointer<SubtitleWidget> m_preview;
};
