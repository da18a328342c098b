#pragma once

#include "device/ContextContainer.h"

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QVariantList>
#include <QWidget>

class Magnifier;
class PointerSetting;
class QScreen;

// The presenter effects of a pointer: the spotlight (this full-screen layer,
// the screen dimmed but for a clear circle around the cursor), the magnifier
// and the laser dot (both painted by the Magnifier window it owns). The
// device's dispatcher starts and stops the effects and steps their levels;
// the settings are the bound device's PointerSetting. Where translucent
// windows do not blend (an X11 desktop without a compositing manager), the
// spotlight is drawn over a picture of the screen taken as it starts, and in
// the other effects, where this layer draws nothing, it has an empty shape.
// Main thread only.
class FullScreenWidget : public QWidget, public ContextContainer
{
public:
    enum Mode { None = -2, Spotlight = 0, Zoom = 1, Laser = 2 };

    explicit FullScreenWidget(QWidget* parent = nullptr);
    ~FullScreenWidget() override;

    void startFunction(int mode);
    // The caller hides the overlay afterwards.
    void stopFunction();
    void levelUp();
    void levelDown();
    int mode() const { return m_mode; }

    // The steps behind them.
    void applySettings(int mode);
    void adjustLevel(bool up);
    // Redraws the dimmed image around the cursor; false when the cursor has
    // not moved since the last drawing or no screen holds it.
    bool renderSpotlight(QPoint cursor);
    void grabCurrentScreen();
    void onTick();

    // The level list of a mode (empty for modes without levels) and the name
    // of the setting it steps.
    static QVariantList levelList(int mode);
    static QString levelKey(int mode);
    // The entry next to the current value (compared as QVariant: 200 equals
    // "200"); invalid at either end, and on the way down from a value not in
    // the list. found tells whether the value is in the list.
    static QVariant levelStep(const QVariantList& levels, const QVariant& current, bool up, bool* found);

    Magnifier* magnifier() const { return m_magnifier; }
    const QImage* spotlightImage() const { return m_spotlight; }
    bool isSpotlightReady() const { return m_spotlightReady; }
    const QTimer& tickTimer() const { return m_timer; }
    // The picture the spotlight is drawn over; null while translucency works.
    const QImage& backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bound record when it carries the presenter keys, else null.
    PointerSetting* boundSettings() const;
    // The bound record, or the defaults without one.
    const PointerSetting* presenterSettings() const;

    QTimer m_timer;
    Magnifier* m_magnifier = nullptr;
    QImage* m_grab = nullptr;
    QImage* m_spotlight = nullptr;
    QImage m_backdrop;
    QScreen* m_screen = nullptr;
    int m_mode = None;
    QPoint m_lastPos;
    bool m_spotlightReady = false;
    // Asked at each start.
    bool m_translucent = true;
};
