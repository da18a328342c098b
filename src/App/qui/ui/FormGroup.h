#pragma once

#include "qui/ui/FormContainer.h"

class QVBoxLayout;

// A titled vertical list of form rows. Rows added here are registered without
// field names: their owner names the fields.
class FormGroup : public FormContainer
{
    Q_OBJECT

public:
    explicit FormGroup(QWidget* parent = nullptr);

    // A label named "lbTitle" at the top.
    void setTitle(const QString& title);
    FormItem* addComboBoxRow(const QString& label, const QStringList& items, const QVariantList& values);
    // Appends the widget; a form row is also registered.
    void addWidget(QWidget* row);

    QVBoxLayout* verticalLayout() const { return m_verticalLayout; }

private:
    QVBoxLayout* m_verticalLayout = nullptr;
};
