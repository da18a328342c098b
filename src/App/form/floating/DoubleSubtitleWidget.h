#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;

// Both sides of a meeting: row 1 the other party (the PC's playback), row 2
// the user's microphone, each with its recognised and translated line, and a
// menu and an exit button whose clicks the owner handles. Main thread only.
class DoubleSubtitleWidget : public QWidget, public ContextContainer
{
public:
    explicit DoubleSubtitleWidget(QWidget* parent = nullptr);
    ~DoubleSubtitleWidget() override;

    void setContext(DeviceContext* context) override;

    void resetPosition();
    void applySettings();
    void setAlwaysShowTranslation(bool on) { m_alwaysShowTranslation = on; }
    // Line 1 is row 1, line 0 row 2; other lines change nothing.
    void showText(int line, const QString& text);
    void showTranslatedText(int line, const QString& text);
    void clearText();
    // Both buttons square at 32 * scale with their glyphs at 18 * scale.
    void styleButtons(double scale);

    QAbstractButton* exitButton() const;
    QAbstractButton* menuButton() const;
    // The recognised or translated label of row 1, or of row 2 for any other row.
    QLabel* label(int row, bool translated) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui;
    bool m_alwaysShowTranslation = false;
};
