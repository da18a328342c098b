#pragma once

#include <QWidget>

#include <memory>

class AvatarWidget;
class ImageSwitch;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

// The right corner of the main window's tab row: user avatar, developer menu,
// refresh, main menu, minimise, maximise and exit, sized for the screen. The
// main window connects the buttons.
class WebWinTopRightPanel : public QWidget
{
    Q_OBJECT

public:
    explicit WebWinTopRightPanel(QWidget* parent = nullptr);
    ~WebWinTopRightPanel() override;

    QPushButton* exitButton() const;
    QPushButton* maximizeButton() const;
    QPushButton* minimizeButton() const;
    QPushButton* refreshButton() const;
    QPushButton* addButton() const;
    QToolButton* menuButton() const;
    QToolButton* debugButton() const;
    ImageSwitch* enableSwitch() const;
    AvatarWidget* avatar() const;

    // Buttons of scale x 32 pixels and glyphs of scale x 18, both divided by the
    // pixel ratio unless the scale is above 1.
    void scaleButtons(double scale, double ratio);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Form
    {
        QHBoxLayout* horizontalLayout_2;
        QLabel* lbAd;
        QVBoxLayout* verticalLayout;
        QSpacerItem* topSpacer;
        QHBoxLayout* horizontalLayout;
        AvatarWidget* avatarWidget;
        QToolButton* tbnDebug;
        QPushButton* btnAdd;
        QPushButton* btnRefresh;
        QToolButton* tbnMenu;
        QPushButton* btnMin;
        QPushButton* btnMax;
        QPushButton* btnExit;
        QSpacerItem* middleSpacer;
        QHBoxLayout* hlBottom;
        QLabel* lbMall;
        ImageSwitch* cbEnable;
        QSpacerItem* bottomSpacer;
    };
    std::unique_ptr<Form> ui;
};
