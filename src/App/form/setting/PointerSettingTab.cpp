/*
 * Lays a tab's rows out above a closing stretch and, for each context it is given, stores it and
 * binds it to the form.
 */
#include "form/setting/PointerSettingTab.h"

#include <QVBoxLayout>

PointerSettingTab::PointerSettingTab(const QString& title, QWidget* parent)
    : FormContainer(parent), m_layout(new QVBoxLayout(this))
{
    setWindowTitle(title);
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // addRow relies on this stretch staying the last item.
    m_layout->addStretch(1);
}

void PointerSettingTab::setContext(DeviceContext* context)
{
    IContextBinder::setContext(context);
    bindContext(context);
}

void PointerSettingTab::refresh()
{
    FormContainer::refresh();
}

QWidget* PointerSettingTab::addRow(QWidget* row)
{
    // Above the closing stretch.
    m_layout->insertWidget(m_layout->count() - 1, row);
    return row;
}
