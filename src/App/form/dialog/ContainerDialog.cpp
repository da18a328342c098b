/*
 * Hosts a single widget in a grid without margins or spacing, so that the dialog can be fixed to
 * exactly the widget's size.
 */
#include "form/dialog/ContainerDialog.h"

#include <QGridLayout>
#include <QIcon>

ContainerDialog::ContainerDialog(QWidget* parent) : QDialog(parent)
{
    resize(400, 300);
    setWindowIcon(QIcon(QStringLiteral(":/logo/logo.png")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setSpacing(0);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
}

void ContainerDialog::addWidget(QWidget* widget)
{
    // Read before reparenting and layout, either of which may change the widget's size.
    const QSize size = widget->size();
    widget->setParent(this);
    m_gridLayout->addWidget(widget);
    setFixedSize(size);
}

void ContainerDialog::setDrawerStyle()
{
    setWindowTitle(QStringLiteral("  "));
    setWindowFlags(Qt::Drawer);
    // setWindowFlags replaced the whole set, so the constructor's setting has to be repeated.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}
