#pragma once

#include "qui/control/ZComboBox.h"

// A combo box of the seventeen named Qt colours, each with a swatch. Bound to a
// text field it shows the colour the field names and writes the picked
// colour's name ("#rrggbb").
class ZColorComboBox : public ZComboBox
{
    Q_OBJECT

public:
    explicit ZColorComboBox(QWidget* parent = nullptr);

    void refresh() override;

public slots:
    void ComboBox_currentTextChanged(const QString& text) override;
};
