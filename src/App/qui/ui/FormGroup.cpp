/*
 * Stacks rows in a vertical layout and passes those that are form rows on to the container's
 * registration, with an empty field list. A row must have its editor before addWidget() is called.
 */
#include "qui/ui/FormGroup.h"

#include "qui/ui/FormItem.h"

#include <QLabel>
#include <QVBoxLayout>

FormGroup::FormGroup(QWidget* parent) : FormContainer(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FormGroup"));
    resize(393, 16);
    setWindowTitle(QString());
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(2);
    // Keeps the group's minimum size at what its rows need.
    m_verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    QMetaObject::connectSlotsByName(this);
}

void FormGroup::setTitle(const QString& title)
{
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("lbTitle"));
    // Index 0 puts the title above rows that were added before it.
    m_verticalLayout->insertWidget(0, label);
}

FormItem* FormGroup::addComboBoxRow(const QString& label, const QStringList& items,
                                    const QVariantList& values)
{
    auto* row = new FormItem(this);
    row->setLabel(label);
    // Creates the combo box that bindItem() looks for in the next step.
    row->setComboItems(items, values);
    addWidget(row);
    return row;
}

void FormGroup::addWidget(QWidget* row)
{
    m_verticalLayout->addWidget(row);
    if (qobject_cast<FormItem*>(row))
        bindItem(row, QStringList());
}
