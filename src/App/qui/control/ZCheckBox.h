#pragma once

#include "qui/control/IZWidget.h"

#include <QCheckBox>

// A check box bound to a field: checked when the field holds a non-zero value;
// every click writes true or false back.
class ZCheckBox : public QCheckBox, public IZWidget
{
    Q_OBJECT

public:
    explicit ZCheckBox(QWidget* parent = nullptr);
    ZCheckBox(const QString& text, QWidget* parent = nullptr);

    // A missing field or one without a value unchecks the box silently.
    void refresh() override;

public slots:
    void CheckBox_stateChanged(int state);

private:
    bool m_updating = false;
};
