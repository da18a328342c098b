/*
 * Passes a field's value to the check box and its changes back; m_updating marks the changes that
 * come from refresh, so they are not written to the record again.
 */
#include "qui/control/ZCheckBox.h"

#include "orm/data/DataCore.h"

#include <QSignalBlocker>

ZCheckBox::ZCheckBox(QWidget* parent) : ZCheckBox(QString(), parent) {}

ZCheckBox::ZCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::stateChanged, this, &ZCheckBox::CheckBox_stateChanged);
}

void ZCheckBox::refresh()
{
    m_updating = true;
    QVariant value;
    if (isBound() && boundRecord()->tryGetValue(boundField(), value)) {
        // Signals stay on for whoever watches the box; our own slot skips the change.
        setChecked(value.toInt() != 0);
    } else {
        const QSignalBlocker blocker(this);
        setChecked(false);
    }
    m_updating = false;
}

void ZCheckBox::CheckBox_stateChanged(int state)
{
    // A setChecked from code outside refresh is written just like a click.
    if (m_updating || !isBound())
        return;
    // A partly checked box (state 1) counts as true.
    boundRecord()->setValue(boundField(), QVariant(state != 0));
}
