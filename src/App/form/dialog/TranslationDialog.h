#pragma once

#include "form/dialog/TranslationDialogBase.h"

// The translation result dialog of two tools: mode 0 the selected-text
// translation (a small fading icon next to the mouse that expands and
// translates when clicked), mode 1 the screenshot translation (always
// expanded; a target-language change also has the capture translate again).
class TranslationDialog : public TranslationDialogBase
{
    Q_OBJECT

public:
    enum Mode { SelectedText = 0, Screenshot = 1 };

    TranslationDialog(int mode, DeviceContext* context, QString fromKey, QString toKey, QWidget* parent = nullptr);

    // Collapsed: the icon alone, 50 x 100; expanded: the panes, 650 wide.
    void setCollapsed(bool collapsed);
    void setIconHidden(bool hidden);
    void setSourceText(const QString& text);
    void setTranslatedText(const QString& text);
    // What both screenshot tools do with the recognised words: the source
    // pane gets them joined by ",", then they are translated with the
    // languages of the two settings.
    void translateRecognised(const QStringList& words);
    int mode() const { return m_mode; }

protected:
    void fillFromCombo() override;
    void closeClicked() override;
    void expand() override;
    bool resnapsOnTargetChange() const override { return m_mode == Screenshot; }

private:
    int m_mode;
};
