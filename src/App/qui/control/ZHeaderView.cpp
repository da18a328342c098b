/*
 * Paints a check box over one header section and keeps its state in m_checked. A click flips the
 * state and emits the signal, while setChecked() stays silent, so an owner can set the header from
 * its rows without starting another round of changes.
 */
#include "qui/control/ZHeaderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

ZHeaderView::ZHeaderView(Qt::Orientation orientation, QWidget* parent, int checkSection, bool checked)
    : QHeaderView(orientation, parent), m_checked(checked), m_checkSection(checkSection)
{}

void ZHeaderView::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    updateSection(m_checkSection);
}

void ZHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class may change the painter's state, so it is restored before the box is drawn.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkSection)
        return;
    QStyleOptionButton option;
    option.rect = QRect(rect.left() + 3, rect.top() + 5, 20, 20);
    option.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawControl(QStyle::CE_CheckBox, &option, painter, this);
}

void ZHeaderView::mousePressEvent(QMouseEvent* event)
{
    if (visualIndexAt(orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y()) ==
        m_checkSection) {
        // The flip comes before the signal, so a slot that calls isChecked() already sees the new
        // state.
        m_checked = !m_checked;
        updateSection(m_checkSection);
        emit checkStausChange(m_checked);
    }
    QHeaderView::mousePressEvent(event);
}
