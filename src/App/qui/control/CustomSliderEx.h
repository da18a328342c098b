#pragma once

#include <QColor>
#include <QMap>
#include <QSlider>
#include <QWidget>

class QVBoxLayout;

// The slider inside CustomSliderEx: a click jumps to a step (the boundary at
// seven tenths of the way to the next one) instead of paging.
class ChildQSlider : public QSlider
{
    Q_OBJECT

public:
    explicit ChildQSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A horizontal step slider with a number painted above each step; moving to a
// step emits that step's number and paints it red, the others black.
class CustomSliderEx : public QWidget
{
    Q_OBJECT

public:
    struct ScaleMark
    {
        QColor color = Qt::black;
        int value = 0;
    };

    explicit CustomSliderEx(QWidget* parent = nullptr);

    // Only a range starting at 0 is taken; any other first step is logged and
    // changes nothing.
    void setSliderScaleRange(int first, int max);

    ChildQSlider* slider() const { return m_slider; }
    const QMap<int, ScaleMark>& marks() const { return m_marks; }

signals:
    // The number of the step the slider moved to.
    void slotSetValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stepChanged(int step);

    QMap<int, ScaleMark> m_marks;
    QVBoxLayout* m_layout = nullptr;
    ChildQSlider* m_slider = nullptr;
};
