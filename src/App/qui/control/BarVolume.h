#pragma once

#include <QColor>
#include <QWidget>

// A level meter: a row (or a column, filled from the bottom) of rounded bars,
// all drawn faintly, the first `value` of them lit with a green-yellow-orange
// gradient. Setters ignore an unchanged value, a value above the bar count and
// a bar count below the value.
class BarVolume : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int step READ step WRITE setStep)
    Q_PROPERTY(int space READ space WRITE setSpace)
    Q_PROPERTY(int padding READ padding WRITE setPadding)
    Q_PROPERTY(int radius READ radius WRITE setRadius)
    Q_PROPERTY(QColor bgColorStart READ bgColorStart WRITE setBgColorStart)
    Q_PROPERTY(QColor bgColorEnd READ bgColorEnd WRITE setBgColorEnd)
    Q_PROPERTY(QColor barBgColor READ barBgColor WRITE setBarBgColor)
    Q_PROPERTY(QColor barColorStart READ barColorStart WRITE setBarColorStart)
    Q_PROPERTY(QColor barColorMid READ barColorMid WRITE setBarColorMid)
    Q_PROPERTY(QColor barColorEnd READ barColorEnd WRITE setBarColorEnd)

public:
    explicit BarVolume(QWidget* parent = nullptr);

    bool isHorizontal() const { return m_horizontal; }
    // Takes effect at the next repaint.
    void setHorizontal(bool horizontal) { m_horizontal = horizontal; }

    int value() const { return m_value; }
    int step() const { return m_step; }
    int space() const { return m_space; }
    int padding() const { return m_padding; }
    int radius() const { return m_radius; }
    QColor bgColorStart() const { return m_bgColorStart; }
    QColor bgColorEnd() const { return m_bgColorEnd; }
    QColor barBgColor() const { return m_barBgColor; }
    QColor barColorStart() const { return m_barColorStart; }
    QColor barColorMid() const { return m_barColorMid; }
    QColor barColorEnd() const { return m_barColorEnd; }

    QSize sizeHint() const override { return QSize(100, 300); }
    QSize minimumSizeHint() const override { return QSize(10, 30); }

public slots:
    void setValue(int value);
    void setStep(int step);
    void setSpace(int space);
    void setPadding(int padding);
    void setRadius(int radius);
    void setBgColorStart(const QColor& color);
    void setBgColorEnd(const QColor& color);
    void setBarBgColor(const QColor& color);
    void setBarColorStart(const QColor& color);
    void setBarColorMid(const QColor& color);
    void setBarColorEnd(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename T> void change(T& member, const T& value);
    // Bar i (from 0) of the unlit row, in widget coordinates.
    QRectF barRect(int i) const;

    bool m_horizontal = true;
    bool m_background = false; // the background gradient; nothing switches it on
    int m_value = 0;
    int m_step = 10;
    int m_space = 5;
    int m_padding = 3;
    int m_radius = 5;
    QColor m_bgColorStart = QColor(100, 100, 100);
    QColor m_bgColorEnd = QColor(60, 60, 60);
    QColor m_barBgColor = QColor(167, 167, 167);
    QColor m_barColorStart = QColor(85, 255, 0);
    QColor m_barColorMid = QColor(249, 216, 47);
    QColor m_barColorEnd = QColor(249, 107, 24);
};
