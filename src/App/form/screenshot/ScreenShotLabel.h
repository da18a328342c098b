#pragma once

#include <QLabel>
#include <QLineF>
#include <QRectF>
#include <QVector>

class QTextEdit;

// Shows the selected part of the captured screen over the selection. It
// carries an annotation layer drawn in red over the picture; with no tool
// chosen it stays empty and only the picture shows.
class ScreenShotLabel : public QLabel
{
    Q_OBJECT

public:
    enum Tool { NoTool, FreeLine, Rectangle, Ellipse, Arrow, Text };
    struct Annotation
    {
        Tool tool = NoTool;
        QVector<QPointF> points; // a free line's course, or the two corners
        QString text;
    };

    explicit ScreenShotLabel(QWidget* parent = nullptr);

    Tool tool() const { return m_tool; }
    const QVector<Annotation>& annotations() const { return m_annotations; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tool m_tool = NoTool;
    QVector<Annotation> m_annotations;
    QTextEdit* m_editor;
};
