#pragma once

#include "qui/control/IZWidget.h"

#include <QComboBox>
#include <QVariantList>

// A combo box whose items carry values (the user-role data). Bound, it shows
// the item whose value the field holds and writes the value of the item the
// user picks; unbound, the dialogs use it as a plain box of labelled values.
// Optionally it keeps one empty first item.
class ZComboBox : public QComboBox, public IZWidget
{
    Q_OBJECT

public:
    explicit ZComboBox(QWidget* parent = nullptr, bool withEmptyItem = false, int defaultIndex = -1);
    ~ZComboBox() override;

    // One item per non-empty label; its value is the value at the same index
    // when both lists are equally long, else the label. Then the empty item and
    // the default index (-1: no current item). Selection signals fire.
    void addItems(const QStringList& labels, const QVariantList& values);
    // One item per record (text from textField, value from dataField), silently.
    // The box takes the records and deletes them in clearItems and when it goes.
    void addDataItems(const QVector<DataCore*>& records, const QString& dataField, const QString& textField);
    // Adds the empty first item once, when the box is made with one.
    void insertEmptyItem();
    // Removes every item (and the records of addDataItems), silently.
    void clearItems();
    // Selects, silently, the first item whose value equals the value; false
    // and nothing changed when none does.
    bool setCurrentData(const QVariant& value);

    void setDefaultIndex(int index) { m_defaultIndex = index; }
    int defaultIndex() const { return m_defaultIndex; }
    void setWithEmptyItem(bool with) { m_withEmptyItem = with; }
    bool withEmptyItem() const { return m_withEmptyItem; }
    QVector<DataCore*> itemDatas() const { return m_itemDatas; }

    // Shows the field's value; a field without one gets the default item, and
    // its value is written back.
    void refresh() override;

public slots:
    virtual void ComboBox_currentTextChanged(const QString& text);

protected:
    // The first item whose value equals the value; -1 when none.
    int indexOfValue(const QVariant& value) const;

private:
    void deleteItemDatas();

    QVector<DataCore*> m_itemDatas;
    int m_defaultIndex = -1;
    bool m_withEmptyItem = false;
    bool m_emptyItemInserted = false;
};
