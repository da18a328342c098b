/*
 * Keeps labelled values in the item data and ties the current item to a bound field. refresh looks
 * up the field's value with indexOfValue and selects that item; a change of the current text runs
 * ComboBox_currentTextChanged, which writes the item's value. A QSignalBlocker guards the
 * selections that must not come back through that slot. Records given to addDataItems belong to
 * the box and are kept apart from the bound ones.
 */
#include "qui/control/ZComboBox.h"

#include "orm/data/DataCore.h"

#include <QListView>
#include <QSet>
#include <QSignalBlocker>

ZComboBox::ZComboBox(QWidget* parent, bool withEmptyItem, int defaultIndex)
    : QComboBox(parent), m_defaultIndex(defaultIndex), m_withEmptyItem(withEmptyItem)
{
    // A list view takes the style sheet's item rules; the default delegate does not.
    setView(new QListView(this));
    connect(this, &QComboBox::currentTextChanged, this, &ZComboBox::ComboBox_currentTextChanged);
}

ZComboBox::~ZComboBox()
{
    deleteItemDatas();
}

void ZComboBox::deleteItemDatas()
{
    // A record given twice is deleted once.
    const QSet<DataCore*> unique(m_itemDatas.cbegin(), m_itemDatas.cend());
    qDeleteAll(unique);
    m_itemDatas.clear();
}

void ZComboBox::addItems(const QStringList& labels, const QVariantList& values)
{
    // Lists of unequal length drop the values altogether: 3 labels with 2 values give items whose
    // value is their own label.
    const bool paired = labels.size() == values.size();
    for (int i = 0; i < labels.size(); ++i) {
        const QString& label = labels.at(i);
        if (label.isEmpty())
            continue;
        addItem(label, paired ? values.at(i) : QVariant(label));
    }
    insertEmptyItem();
    // The default index counts the empty item: when there is one, 0 selects it and 1 the first
    // label.
    setCurrentIndex(m_defaultIndex);
}

void ZComboBox::addDataItems(const QVector<DataCore*>& records, const QString& dataField,
                             const QString& textField)
{
    const QSignalBlocker blocker(this);
    for (DataCore* record : records) {
        if (!record)
            continue;
        addItem(record->getValue(textField).toString(), record->getValue(dataField));
        m_itemDatas.append(record);
    }
    insertEmptyItem();
    setCurrentIndex(m_defaultIndex);
}

void ZComboBox::insertEmptyItem()
{
    if (!m_withEmptyItem || m_emptyItemInserted)
        return;
    insertItem(0, QString(), QVariant(QString()));
    m_emptyItemInserted = true;
}

void ZComboBox::clearItems()
{
    if (count() == 0)
        return;
    const QSignalBlocker blocker(this);
    deleteItemDatas();
    // Lets the next fill insert an empty item again.
    m_emptyItemInserted = false;
    clear();
    setCurrentIndex(-1);
}

int ZComboBox::indexOfValue(const QVariant& value) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemData(i) == value)
            return i;
    }
    return -1;
}

bool ZComboBox::setCurrentData(const QVariant& value)
{
    const int index = indexOfValue(value);
    if (index < 0)
        return false;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    return true;
}

void ZComboBox::refresh()
{
    if (!isBound()) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(m_defaultIndex);
        return;
    }
    QVariant value;
    if (!boundRecord()->tryGetValue(boundField(), value)) {
        // Signals on: the default item's value goes into the record.
        setCurrentIndex(m_defaultIndex);
        return;
    }
    // The field has a value from here on; if no item matches, the default is shown but not written
    // back.
    const QSignalBlocker blocker(this);
    const int index = indexOfValue(value);
    setCurrentIndex(index >= 0 ? index : m_defaultIndex);
    // Has to follow setCurrentIndex, which replaces the edit text.
    if (isEditable() && index < 0)
        setEditText(value.toString());
}

void ZComboBox::ComboBox_currentTextChanged(const QString& text)
{
    if (!isBound())
        return;
    // The slot also runs while the user types, so only text equal to a label, ignoring case, is
    // written: with an item "Alpha", "alp" writes nothing and "alpha" writes its value.
    if (isEditable()) {
        for (int i = 0; i < count(); ++i) {
            if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                boundRecord()->setValue(boundField(), itemData(i));
                setCurrentIndex(i);
                return;
            }
        }
        return;
    }
    const int index = currentIndex();
    // Having no current item (-1) leaves the field as it is.
    if (index >= 0 && index < count())
        boundRecord()->setValue(boundField(), itemData(index));
}
