#pragma once

#include "device/ContextContainer.h"
#include "qui/ui/FormContainer.h"

class QVBoxLayout;

// What the pointer's setting tabs share: a form container, titled and laid
// out top to bottom, that binds the settings record of each context given to
// it (replacing the one before) and shows it.
class PointerSettingTab : public FormContainer, public IContextBinder
{
    Q_OBJECT

public:
    void setContext(DeviceContext* context) override;
    // Every registered editor shows its field again.
    void refresh() override;

protected:
    PointerSettingTab(const QString& title, QWidget* parent);

    // Appends the row (or group) to the tab.
    QWidget* addRow(QWidget* row);

private:
    QVBoxLayout* m_layout;
};
