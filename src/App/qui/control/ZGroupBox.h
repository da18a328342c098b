#pragma once

#include "qui/control/IZContainer.h"

#include <QGroupBox>
#include <QVariantList>

class MetaClass;
class QGridLayout;
class QLabel;
class QPushButton;
class ZCheckBox;
class ZComboBox;
class ZTextBox;
class ZTextEdit;

// A group box that lays a form out on a grid: each row is a right-aligned
// label and an editor, in one or more column groups. Column group c takes
// grid columns 3c (label), 3c + 1 (editor) and 3c + 2 (spacer or extra
// widget); row n goes to grid row n / columns, column group n % columns. The
// builders pick, bind and register the editor, so binding a record to the
// group and refreshing it fills the form.
class ZGroupBox : public QGroupBox, public IZContainer
{
    Q_OBJECT

public:
    explicit ZGroupBox(QWidget* parent = nullptr);

    // Places one row; nothing when the label or the editor is null.
    void addRow(QWidget* label, QWidget* editor, int rowSpan = 1, int colSpan = 1, QWidget* extra = nullptr);
    // The editor of the field's kind (text box for numbers and texts, check box
    // for bools, date-time editor for date-time texts), bound and registered;
    // null, with nothing placed, for a missing class or field or another kind.
    IZWidget* addField(const MetaClass* meta, const QString& fieldName, const QString& label, int rowSpan = 1,
                       int colSpan = 1, QLabel** labelOut = nullptr);
    // One row per field in the table's order, paging members left out.
    void buildFromMetaClass(const MetaClass* meta);
    // Comma lists; the labels are used only when there are as many as names.
    void buildFromNames(const MetaClass* meta, const QString& names, const QString& labels);

    ZCheckBox* addCheckBox(const QString& fieldName, const QString& label);
    // Comma lists of labels and values.
    ZComboBox* addComboBox(const QString& fieldName, const QString& label, const QString& items,
                           const QString& values, int colSpan = 1);
    ZComboBox* addComboBoxList(const QString& fieldName, const QString& label, const QStringList& items,
                               const QVariantList& values, int colSpan = 1);
    // The combo box takes the records (see ZComboBox::addDataItems).
    ZComboBox* addRecordComboBox(const QString& fieldName, const QString& label,
                                 const QVector<DataCore*>& records, const QString& dataField,
                                 const QString& textField);
    ZTextBox* addTextBox(const QString& fieldName, const QString& label, int rowSpan = 1, int colSpan = 1,
                         bool registerIt = true, QLabel** labelOut = nullptr);
    // A bound text box with an unbound combo box beside it.
    void addTextBoxWithCombo(const QString& fieldName, const QString& label, int rowSpan, int colSpan,
                             ZTextBox** boxOut = nullptr, ZComboBox** comboOut = nullptr);
    ZTextEdit* addTextEdit(const QString& fieldName, const QString& label, int rowSpan = 1, int colSpan = 1);
    // Unbound, registered text boxes, one per non-empty name of the comma list.
    void addTextBoxes(const QString& names);
    QPushButton* addButton(const QString& label, const QString& text);
    // Rows of hidden, registered text boxes that keep the grid's shape.
    void addHiddenBoxes(int n);
    // A stretch below the rows.
    void addEndSpacer();
    void addWidgetAt(QWidget* widget, int row, int column, int rowSpan = 1, int colSpan = 1);

    // Text of the registered editor at the position, for text boxes.
    void setText(int index, const QString& text);
    void setTexts(const QString& texts);
    void setTexts(const QStringList& texts);

    // Enables or disables every widget of the grid.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setSizes(int spacerWidth, int editorWidth, int labelWidth);
    int columnCount() const { return m_columns; }
    void setColumnCount(int columns);
    // Rows placed so far.
    int rowsPlaced() const { return m_count; }
    QGridLayout* grid() const { return m_grid; }

protected:
    // The grid alone decides the geometry.
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* makeLabel(const QString& text);
    // Registers the editor and, for a non-empty name, binds it to the field.
    void attach(IZWidget* editor, const QString& fieldName, bool registerIt = true);
    void styleLabel(QWidget* label) const;

    bool m_editable = true;
    QGridLayout* m_grid = nullptr;
    int m_columns = 1;
    int m_editorWidth = 200;
    int m_labelWidth = 120;
    int m_spacerWidth = 20;
    int m_count = 0;
};
