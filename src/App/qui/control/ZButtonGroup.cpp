/*
 * Moves an integer between the bound field and the checked button: refresh reads it, a click
 * writes the button's id.
 */
#include "qui/control/ZButtonGroup.h"

#include "orm/data/DataCore.h"

#include <QAbstractButton>
#include <QSignalBlocker>

ZButtonGroup::ZButtonGroup(QObject* parent) : QButtonGroup(parent)
{
    connect(this, &QButtonGroup::idClicked, this, &ZButtonGroup::ButtonGroup_buttonClicked);
}

void ZButtonGroup::refresh()
{
    if (!isBound())
        return;
    // Silences the toggled signals that setChecked raises in the group.
    const QSignalBlocker blocker(this);
    const int value = boundRecord()->getValue(boundField()).toInt();
    for (QAbstractButton* item : buttons()) {
        // Without a matching id the checked button stays as it was.
        if (id(item) == value) {
            item->setChecked(true);
            break;
        }
    }
}

void ZButtonGroup::ButtonGroup_buttonClicked(int id)
{
    if (isBound() && boundMetaField())
        boundRecord()->setValue(boundField(), QVariant(id));
}
