#pragma once

#include <QPushButton>

class QGraphicsOpacityEffect;
class QTimer;

// A push button that can pulse its opacity, and a `working` flag that belongs
// to its user (the read-aloud button of the translation dialogs). The user
// calls initAnimation() once after construction.
class AnimationButton : public QPushButton
{
    Q_OBJECT

public:
    explicit AnimationButton(QWidget* parent = nullptr);

    // Creates the opacity effect and the pulse timer.
    void initAnimation();
    // Pulses with one opacity step every intervalMs; before initAnimation()
    // only logs.
    void start(int intervalMs);
    // Stops the pulse at full opacity.
    void stop();

    bool isWorking() const { return m_working; }
    void setWorking(bool working) { m_working = working; }

    // The opacity the next tick applies, and whether it is falling.
    float opacity() const { return m_opacity; }
    bool isFading() const { return m_fading; }

signals:
    // At each tick of the pulse.
    void sigTimeout();

private:
    void tick();

    QGraphicsOpacityEffect* m_effect = nullptr;
    QTimer* m_timer = nullptr;
    bool m_fading = false;
    float m_opacity = 1.0f;
    bool m_working = false;
};
