#pragma once

#include "device/ContextContainer.h"

#include <QRect>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The live-subtitle strip of recording with subtitles: the recognised line
// and the translated line across the bottom of the screen under the cursor.
// Owned by the device's dispatcher, which binds it, shows it and feeds it;
// the fonts and colours are those of the bound pointer's settings. Main
// thread only.
class SubtitleWidget : public QWidget, public ContextContainer
{
public:
    explicit SubtitleWidget(QWidget* parent = nullptr);
    ~SubtitleWidget() override;

    // Stores the context, then applySettings.
    void setContext(DeviceContext* context) override;

    void resetPosition();
    void applySettings();
    void setAlwaysShowTranslation(bool on) { m_alwaysShowTranslation = on; }
    void showText(const QString& text);
    void showTranslatedText(const QString& text);

    // Where a strip of that height goes on an available area: the area's
    // width less 40 pixels on each side, ending at the area's bottom.
    static QRect placement(const QRect& available, int height);

    QLabel* textLabel() const;
    QLabel* translationLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Form
    {
        QHBoxLayout* horizontalLayout;
        QLabel* lbLogo;
        QVBoxLayout* verticalLayout;
        QLabel* lbText1;
        QLabel* lbText2;
    };
    std::unique_ptr<Form> ui;
    bool m_alwaysShowTranslation = false;
};
