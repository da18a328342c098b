/*
 * Draws the annotations in list order over the picture that QLabel paints first, so later shapes
 * cover earlier ones.
 */
#include "form/screenshot/ScreenShotLabel.h"

#include <QPainter>
#include <QTextEdit>

ScreenShotLabel::ScreenShotLabel(QWidget* parent) : QLabel(parent), m_editor(new QTextEdit(this))
{
    m_editor->hide();
}

void ScreenShotLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (m_annotations.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 2));
    for (const Annotation& a : m_annotations) {
        if (a.tool == FreeLine) {
            painter.drawPolyline(a.points.constData(), a.points.size());
            continue;
        }
        // The remaining tools need two corners; an unfinished entry is skipped.
        if (a.points.size() < 2)
            continue;
        // The corners may come in either order: (50, 40) and (10, 20) give a box at (10, 20), 40
        // by 20.
        const QRectF box = QRectF(a.points[0], a.points[1]).normalized();
        switch (a.tool) {
        case Rectangle:
            painter.drawRect(box);
            break;
        case Ellipse:
            painter.drawEllipse(box);
            break;
        case Arrow:
            // Uses the points themselves, because the normalised box no longer tells which
            // diagonal was drawn.
            painter.drawLine(QLineF(a.points[0], a.points[1]));
            break;
        case Text:
            painter.drawText(box, a.text);
            break;
        default:
            break;
        }
    }
}
