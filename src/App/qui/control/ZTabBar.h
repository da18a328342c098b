#pragma once

#include <QTabBar>
#include <QTabWidget>
#include <QVector>

class DeviceContext;

// The main window's tab row. Each tab knows the device it belongs to and
// whether it is that device's own tab; the entry is inserted, moved and
// removed together with its tab, so it never speaks for a neighbour. Tabs are
// sized by a scale and a pixel ratio, which the device logic also reads when
// it paints a device tab's icons. Mouse presses and moves go on to the main
// window, so the frameless window can be dragged and resized by its tab row.
class ZTabBar : public QTabBar
{
    Q_OBJECT

public:
    enum TabType { OtherTab = 0, DeviceTab = 1 };

    explicit ZTabBar(QWidget* parent = nullptr);

    // Both do nothing for an index that is not a tab.
    void setTabContext(int index, DeviceContext* context);
    void setTabType(int index, int type);
    DeviceContext* tabContext(int index) const;
    // 0 for an index that is not a tab.
    int tabType(int index) const;
    // The device of every tab, in tab order.
    QVector<DeviceContext*> tabContexts() const;
    // The tab at a valid index no longer belongs to a device.
    void removeTabContext(int index);
    // Every tab of that device no longer belongs to it (the device is gone).
    void forgetContext(DeviceContext* context);

    // The tab at index when it has the type and the type is not 0; else the
    // first tab of the type; -1 when index is not a tab or none has the type.
    int findTab(int index, int type) const;

    double scale() const { return m_scale; }
    void setScale(double scale);
    double pixelRatio() const { return m_pixelRatio; }
    void setPixelRatio(double ratio);

signals:
    void openFileRequest(QString path, int index);
    void dragTabRequest(int index);

public:
    // Scale x (150 for a device tab, else 80) / pixel ratio, truncated, plus
    // the text width; scale x 60 / pixel ratio high.
    QSize tabSizeHint(int index) const override;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TabEntry
    {
        DeviceContext* context = nullptr;
        int type = OtherTab;
    };

    void onTabMoved(int from, int to);
    // Lays the tabs out again after their sizes changed.
    void refreshSizes();

    QVector<TabEntry> m_entries;
    double m_scale = 1.0;
    double m_pixelRatio = 1.0;
};

// The main window's tab widget: one page per tab. It makes a ZTabBar but does
// not install it; the main window shows that bar in its own strip, hides the
// widget's built-in bar and inserts every tab into both at the same index.
class ZTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit ZTabWidget(QWidget* parent = nullptr);

    ZTabBar* zTabBar() const { return m_bar; }

private:
    ZTabBar* m_bar = nullptr;
};

// A tab widget of the kit with QTabWidget's own interface.
class XTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    using QTabWidget::QTabWidget;
};
