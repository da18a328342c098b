#pragma once

#include "device/ContextContainer.h"
#include "form/screenshot/ScreenShotRect.h"

#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <optional>

class ScreenShotButtons;
class ScreenShotLabel;
class TranslationDialog;

// The built-in capture window: full screen over a still image of the screen
// under the cursor. The user drags a selection, adjusts it with four corner
// handles or moves it, and finishes through the button bar below it. Main
// thread only.
class ScreenShotScreen : public QWidget, public ContextContainer
{
    Q_OBJECT

public:
    enum ActionType { Translate = 0, Confirm = 1 };
    Q_ENUM(ActionType)
    // What a mouse drag changes: the handle of that number, the whole
    // selection, or nothing.
    enum DragMode { Handle0 = 0, Handle1, Handle2, Handle3, Move, None };

    explicit ScreenShotScreen(QWidget* parent = nullptr);
    ~ScreenShotScreen() override;

    // The bar's translation dialog; null without a bar or before a translation.
    TranslationDialog* translationDialog() const;
    // Set when the main window was taken out of the minimized state for the
    // capture: it goes back there when this window hides.
    void setRestoreMinimized(bool restore) { m_restoreMinimized = restore; }

    // The selection as its corners were set, and normalized.
    QPoint startCorner() const { return QPoint(m_x1, m_y1); }
    QPoint endCorner() const { return QPoint(m_x2, m_y2); }
    QRect selection() const;
    // The grabbed screen cut to the selection, in device pixels.
    QPixmap selectedPicture() const;
    qreal pixelRatio() const { return m_ratio; }
    QRect screenGeometry() const { return m_screenGeometry; }
    const ScreenShotRect& sizeBox() const { return m_sizeBox; }
    ScreenShotLabel* selectionLabel() const { return m_label; }
    ScreenShotButtons* buttons() const { return m_buttons; }
    QWidget* barContainer() const { return m_barContainer; }
    int dragMode() const { return m_dragMode; }

    // The bar's top-left for a selection ending at end on that screen; none
    // when it would stand outside the screen (the capture is cancelled then).
    static std::optional<QPoint> barPosition(const QPoint& end, const QSize& bar, const QRect& screen, qreal ratio);

signals:
    // The pointer is valid during the emission only: connect directly.
    void catchSreenShot(ScreenShotScreen::ActionType type, const QPixmap* image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool onScreen(const QPoint& global) const { return m_screenGeometry.contains(global, true); }
    QRectF handleRect(int index) const;
    void refreshLabel();
    void dragBy(int dx, int dy);
    void hoverAt(const QPoint& pos);
    void buildBar();
    void placeBar();
    void cancel();

    QPixmap m_screen;
    QRect m_screenGeometry;
    qreal m_ratio = 1.0;
    int m_x1 = 0;
    int m_y1 = 0;
    int m_x2 = 0;
    int m_y2 = 0;
    bool m_selecting = true;
    QPainterPath m_outline;
    ScreenShotRect m_sizeBox;
    QRectF m_body;
    int m_dragMode = None;
    QPoint m_last;
    QWidget* m_barContainer = nullptr;
    ScreenShotButtons* m_buttons = nullptr;
    ScreenShotLabel* m_label;
    bool m_restoreMinimized = false;
};
