#pragma once

#include "qui/control/IZWidget.h"

#include <QButtonGroup>

// A button group bound to an integer field: the button whose id the field
// holds is checked; a click writes the clicked button's id.
class ZButtonGroup : public QButtonGroup, public IZWidget
{
    Q_OBJECT

public:
    explicit ZButtonGroup(QObject* parent = nullptr);

    void refresh() override;

public slots:
    void ButtonGroup_buttonClicked(int id);
};
