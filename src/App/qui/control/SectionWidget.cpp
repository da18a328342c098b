/*
 * Stacks a title, a grid and a line in one column and fills the grid with labels on demand.
 * m_labels holds the labels in the order added; its size gives the next grid position, and
 * filterLabels walks it. A click on a label leaves the section as labelSelected.
 */
#include "qui/control/SectionWidget.h"

#include "qui/control/ClickableLabel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

SectionWidget::SectionWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    layout->addWidget(m_title);
    m_grid = new QGridLayout;
    layout->addLayout(m_grid);
    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_line);
}

void SectionWidget::setLineHidden(bool hidden)
{
    m_line->setHidden(hidden);
}

bool SectionWidget::isLineHidden() const
{
    // Reads the line's own hidden flag, so a line in a section that is not on screen yet does not
    // count as hidden.
    return m_line->isHidden();
}

void SectionWidget::setColumnCount(int columns)
{
    // At least 1, since addOptions divides by it.
    m_columns = qMax(1, columns);
}

void SectionWidget::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString SectionWidget::title() const
{
    return m_title->text();
}

void SectionWidget::addOptions(const QStringList& labels, const QVariantList& datas)
{
    for (int i = 0; i < labels.size(); ++i) {
        auto* label = new ClickableLabel(this);
        label->setText(labels.at(i));
        label->setCustomData(datas.value(i));
        // With 4 columns the sixth label has index 5 and lands in row 1, column 1, both counted
        // from 0.
        const int index = m_labels.size();
        m_grid->addWidget(label, index / m_columns, index % m_columns);
        m_labels << label;
        // Text and data are read at the click, so later changes to the label are included.
        connect(label, &ClickableLabel::clicked, this,
                [this, label] { emit labelSelected(label->text(), label->customData()); });
    }
}

void SectionWidget::filterLabels(const QString& keyword)
{
    for (ClickableLabel* label : qAsConst(m_labels))
        label->setHidden(!keyword.isEmpty() && !label->text().contains(keyword, Qt::CaseSensitive));
}
