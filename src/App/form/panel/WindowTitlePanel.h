#pragma once

#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;

// The compact title bar of a separate web window: icon, title, refresh,
// minimise, maximise and exit. The window connects the buttons.
class WindowTitlePanel : public QWidget
{
    Q_OBJECT

public:
    explicit WindowTitlePanel(QWidget* parent = nullptr);
    ~WindowTitlePanel() override;

    QPushButton* exitButton() const;
    QPushButton* maximizeButton() const;
    QPushButton* minimizeButton() const;
    QPushButton* refreshButton() const;
    QString title() const;

    void setTitle(const QString& title);
    void insertWidget(int index, QWidget* widget);
    // True shows the logo in the icon label, false hides the label.
    void showLogo(bool show);
    // Sets the three window-button glyphs again.
    void refreshIcons();

private:
    struct Form
    {
        QHBoxLayout* horizontalLayout;
        QLabel* lblIcon;
        QLabel* lblTitle;
        QSpacerItem* spacer;
        QPushButton* btnRefresh;
        QPushButton* btnMin;
        QPushButton* btnMax;
        QPushButton* btnExit;
    };
    std::unique_ptr<Form> ui;
};
