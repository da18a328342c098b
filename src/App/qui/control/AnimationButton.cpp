/*
 * Pulses a button's opacity from a repeating timer. initAnimation() has to create the effect and
 * the timer first; until then start() and stop() return early on the null timer.
 */
#include "qui/control/AnimationButton.h"

#include "QsLog.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QTimer>

AnimationButton::AnimationButton(QWidget* parent) : QPushButton(parent) {}

void AnimationButton::initAnimation()
{
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1);
    setGraphicsEffect(m_effect);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &AnimationButton::tick);
}

void AnimationButton::tick()
{
    emit sigTimeout();
    m_effect->setOpacity(m_opacity);
    // From the initial 1.0, the first tick applies 1.0 and stores 1.05, which turns the pulse to
    // fading.
    m_opacity = m_fading ? m_opacity - 0.05f : m_opacity + 0.05f;
    // Turns round once above 0.9 or below 0.1.
    if (m_opacity > 0.9f || m_opacity < 0.1f)
        m_fading = m_opacity > 0.9f;
}

void AnimationButton::start(int intervalMs)
{
    if (!m_timer) {
        QLOG_FATAL() << "Timer is not created in AnimationButton";
        return;
    }
    qDebug() << "AnimationButton"
             << "start" << intervalMs;
    m_timer->setInterval(intervalMs);
    m_timer->start();
}

void AnimationButton::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // m_opacity and m_fading keep their values, so the next start() resumes the pulse from there.
    m_effect->setOpacity(1);
}
