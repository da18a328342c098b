#pragma once

#include <QDialog>

class QGridLayout;

// A plain host dialog for one widget, sized to it.
class ContainerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ContainerDialog(QWidget* parent = nullptr);

    // Reparents the widget into the dialog and fixes the dialog to its size.
    void addWidget(QWidget* widget);
    QGridLayout* layout() const { return m_gridLayout; }
    // Title of two blanks, the drawer window type, no context help.
    void setDrawerStyle();

private:
    QGridLayout* m_gridLayout;
};
