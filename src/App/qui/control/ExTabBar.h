#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QTabBar;
class QVBoxLayout;

// The strip at the top of the frameless main window: a widget at the left,
// the tab bar with the "add" button right after the last tab, a widget at the
// right. It only holds them; mouse moves over it go on to the main window so
// the window's own move and resize handling keeps working over the strip.
class ExTabBar : public QWidget
{
    Q_OBJECT

public:
    explicit ExTabBar(QWidget* parent = nullptr);

    // The bar's currentChanged becomes the strip's. The previous bar is hidden
    // and left to its owner.
    void setTabBar(QTabBar* bar);
    QTabBar* tabBar() const { return m_tabBar; }
    // Top-right and bottom-right replace the right widget, the other corners
    // the left one; the previous widget is hidden. Null only removes.
    void setCornerWidget(QWidget* widget, Qt::Corner corner);
    QWidget* cornerWidget(Qt::Corner corner) const;
    QPushButton* addButton() const { return m_addButton; }
    void setAddButtonVisible(bool visible);

    // Left, right and bar as they are laid out now; the add button does not count.
    QSize sizeHint() const override;

signals:
    void currentChanged(int index);

public slots:
    void handleUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void tabBarCurrentChanged(int index);

private:
    QWidget* m_leftCorner = nullptr;
    QWidget* m_rightCorner = nullptr;
    QTabBar* m_tabBar = nullptr;
    QPushButton* m_addButton = nullptr;
    QHBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_centerLayout = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
};
