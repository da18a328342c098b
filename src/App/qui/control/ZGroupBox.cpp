/*
 * Builds a form by appending pairs of label and editor to a grid. Typically a builder creates the
 * editor, hands it to attach() for its field name and its place in m_widgets, and then gives it to
 * addRow(), which turns the running count m_count into a grid cell. Rows are only appended, so the
 * column count and the sizes have to be set before the rows they are meant for. The place in
 * m_widgets follows the order of registration, not the grid row, and setText() addresses editors
 * by it.
 */
#include "qui/control/ZGroupBox.h"

#include "orm/data/MetaClass.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/control/ZDateTimeEdit.h"
#include "qui/control/ZTextBox.h"
#include "qui/control/ZTextEdit.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace {

constexpr Qt::Alignment kLabelAlign = Qt::AlignRight | Qt::AlignTop;
constexpr Qt::Alignment kEditorAlign = Qt::AlignLeft | Qt::AlignTop;

QSpacerItem* editorSpacer(int width)
{
    // The minimum policy keeps the gap from closing when the box gets narrow; the expanding height
    // lets it take spare height in its row.
    return new QSpacerItem(width, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QSpacerItem* rowFiller()
{
    // The maximum policy lets the hint of 1000 pixels shrink but not grow, so the filler takes up
    // slack at the right and the columns stay packed to the left.
    return new QSpacerItem(1000, 10, QSizePolicy::Maximum, QSizePolicy::Maximum);
}

} // namespace

ZGroupBox::ZGroupBox(QWidget* parent) : QGroupBox(parent)
{
    m_grid = new QGridLayout(this);
    setLayout(m_grid);
}

void ZGroupBox::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event);
}

QLabel* ZGroupBox::makeLabel(const QString& text)
{
    return new QLabel(text + QLatin1Char(':'), this);
}

void ZGroupBox::styleLabel(QWidget* label) const
{
    label->setFixedWidth(m_labelWidth);
    label->setContentsMargins(0, 3, 0, 0);
    // addRow() accepts other widgets as labels; these get the width and margins but no text
    // alignment.
    if (auto* text = qobject_cast<QLabel*>(label))
        text->setAlignment(kLabelAlign);
}

void ZGroupBox::attach(IZWidget* editor, const QString& fieldName, bool registerIt)
{
    // An empty name leaves the editor unbound. It may still be registered, and then it counts as a
    // position for setText().
    if (!fieldName.isEmpty())
        editor->setFields({fieldName});
    if (registerIt)
        m_widgets.append(editor);
}

void ZGroupBox::addRow(QWidget* label, QWidget* editor, int rowSpan, int colSpan, QWidget* extra)
{
    // Leaving before the count goes up keeps the cell free for the next row.
    if (!label || !editor)
        return;
    // With two columns and three rows placed, the next one goes to grid row 3 / 2 = 1 and starts
    // at grid column 3 * (3 % 2) = 3.
    const int row = m_count / m_columns;
    const int base = 3 * (m_count % m_columns);

    styleLabel(label);

    if (m_editorWidth > 0) {
        int width = m_editorWidth;
        // A wider span doubles the editor width whatever the span is: 200 gives 400 for a span of
        // 2 or 3. Only an editor width below 50 counts the span, so 40 with a span of 3 gives 150.
        if (colSpan > 1)
            width = m_editorWidth >= 50 ? 2 * m_editorWidth : colSpan * 50;
        editor->setFixedWidth(width);
    }
    // The editor takes a single grid row whatever rowSpan says and only grows in height, 3 * 40 =
    // 120 pixels for a span of 3, so the cell arithmetic above stays right for the following rows.
    if (rowSpan > 1)
        editor->setFixedHeight(rowSpan * 40);

    m_grid->addWidget(label, row, base, 1, 1, kLabelAlign);
    m_grid->addWidget(editor, row, base + 1, 1, colSpan, kEditorAlign);
    // With a span of 1 the extra widget takes the group's third column in place of the spacer. An
    // editor spanning two columns already covers that column, so it gets no spacer.
    if (extra)
        m_grid->addWidget(extra, row, base + 1 + colSpan, 1, 1);
    else if (colSpan < 2)
        m_grid->addItem(editorSpacer(m_spacerWidth), row, base + 1 + colSpan, 1, 1);
    m_grid->addItem(rowFiller(), row, colSpan + 3 * m_columns);
    ++m_count;
}

IZWidget* ZGroupBox::addField(const MetaClass* meta, const QString& fieldName, const QString& label,
                              int rowSpan, int colSpan, QLabel** labelOut)
{
    if (!meta)
        return nullptr;
    const Meta_Field* field = meta->field(fieldName);
    if (!field)
        return nullptr;

    // The kind is settled before the label is made, so a refused field leaves no stray label in
    // the box and no gap in the grid.
    QWidget* widget = nullptr;
    IZWidget* editor = nullptr;
    switch (field->kind()) {
    case FieldKindInteger:
    case FieldKindDouble:
    case FieldKindString: {
        auto* box = new ZTextBox(this);
        widget = box;
        editor = box;
        break;
    }
    case FieldKindBool: {
        auto* box = new ZCheckBox(this);
        widget = box;
        editor = box;
        break;
    }
    case FieldKindDateTime: {
        auto* box = new ZDateTimeEdit(this);
        // A text that does not parse leaves the shown date-time alone on refresh, so the current
        // time is what such a field shows at first.
        box->setDateTime(QDateTime::currentDateTime());
        widget = box;
        editor = box;
        break;
    }
    default:
        return nullptr;
    }
    QLabel* text = makeLabel(label);
    if (labelOut)
        *labelOut = text;
    attach(editor, fieldName);
    addRow(text, widget, rowSpan, colSpan);
    return editor;
}

void ZGroupBox::buildFromMetaClass(const MetaClass* meta)
{
    if (!meta)
        return;
    for (const Meta_Field* field : meta->fields()) {
        if (AppHelper::isPagingKey(field->name()))
            continue;
        // A field of an unsupported kind is skipped by addField() without using up a row.
        addField(meta, field->name(), field->name(), 1, 1);
    }
    addEndSpacer();
}

void ZGroupBox::buildFromNames(const MetaClass* meta, const QString& names, const QString& labels)
{
    if (names.isEmpty())
        return;
    // Empty parts are kept so that names and labels stay matched by position: "a,b,c" with "A,,C"
    // gives b a bare colon, while "A,C" has two parts for three names, so the names serve as
    // labels.
    const QStringList nameList = names.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QStringList labelList = labels.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const bool paired = nameList.size() == labelList.size();
    for (int i = 0; i < nameList.size(); ++i)
        addField(meta, nameList.at(i), paired ? labelList.at(i) : nameList.at(i), 1, 1);
    addEndSpacer();
}

ZCheckBox* ZGroupBox::addCheckBox(const QString& fieldName, const QString& label)
{
    auto* box = new ZCheckBox(this);
    // Without a field name the check box is placed but not registered, so it takes no position in
    // m_widgets.
    attach(box, fieldName, !fieldName.isEmpty());
    addRow(makeLabel(label), box, 1, 1);
    return box;
}

ZComboBox* ZGroupBox::addComboBox(const QString& fieldName, const QString& label, const QString& items,
                                  const QString& values, int colSpan)
{
    // Without items the box starts empty, the values are ignored and the span falls back to 1
    // whatever colSpan says.
    if (items.isEmpty())
        return addComboBoxList(fieldName, label, QStringList(), QVariantList(), 1);
    QVariantList valueList;
    // The values are kept as strings even when they look like numbers: "1,2" yields the texts "1"
    // and "2".
    for (const QString& value : values.split(QLatin1Char(','), Qt::KeepEmptyParts))
        valueList.append(value);
    return addComboBoxList(fieldName, label, items.split(QLatin1Char(','), Qt::KeepEmptyParts), valueList,
                           colSpan);
}

ZComboBox* ZGroupBox::addComboBoxList(const QString& fieldName, const QString& label,
                                      const QStringList& items, const QVariantList& values, int colSpan)
{
    auto* box = new ZComboBox(this, false, -1);
    if (!items.isEmpty())
        box->addItems(items, values);
    attach(box, fieldName, !fieldName.isEmpty());
    addRow(makeLabel(label), box, 1, colSpan);
    return box;
}

ZComboBox* ZGroupBox::addRecordComboBox(const QString& fieldName, const QString& label,
                                        const QVector<DataCore*>& records, const QString& dataField,
                                        const QString& textField)
{
    auto* box = new ZComboBox(this, false, -1);
    attach(box, fieldName);
    box->addDataItems(records, dataField, textField);
    addRow(makeLabel(label), box, 1, 1);
    return box;
}

ZTextBox* ZGroupBox::addTextBox(const QString& fieldName, const QString& label, int rowSpan, int colSpan,
                                bool registerIt, QLabel** labelOut)
{
    auto* box = new ZTextBox(this);
    QLabel* text = makeLabel(label);
    if (labelOut)
        *labelOut = text;
    attach(box, fieldName, registerIt);
    addRow(text, box, rowSpan, colSpan);
    return box;
}

void ZGroupBox::addTextBoxWithCombo(const QString& fieldName, const QString& label, int rowSpan, int colSpan,
                                    ZTextBox** boxOut, ZComboBox** comboOut)
{
    auto* box = new ZTextBox(this);
    auto* combo = new ZComboBox(this, false, -1);
    attach(box, fieldName);
    // The combo box goes in as the extra widget and is not passed to attach(), so it has no field
    // and no position; comboOut hands it to the caller.
    addRow(makeLabel(label), box, rowSpan, colSpan, combo);
    if (boxOut)
        *boxOut = box;
    if (comboOut)
        *comboOut = combo;
}

ZTextEdit* ZGroupBox::addTextEdit(const QString& fieldName, const QString& label, int rowSpan, int colSpan)
{
    auto* edit = new ZTextEdit(this);
    attach(edit, fieldName);
    addRow(makeLabel(label), edit, rowSpan, colSpan);
    return edit;
}

void ZGroupBox::addTextBoxes(const QString& names)
{
    for (const QString& name : names.split(QLatin1Char(','))) {
        if (name.isEmpty())
            continue;
        auto* box = new ZTextBox(this);
        // Registered without a field, the box can still be filled by position through setText().
        attach(box, QString());
        addRow(makeLabel(name), box, 1, 1);
    }
}

QPushButton* ZGroupBox::addButton(const QString& label, const QString& text)
{
    auto* button = new QPushButton(text, this);
    // A button takes a row but no position in m_widgets, so after it row numbers and setText()
    // positions differ.
    addRow(makeLabel(label), button, 1, 1);
    return button;
}

void ZGroupBox::addHiddenBoxes(int n)
{
    for (int i = 0; i < n; ++i) {
        // Uses the same cell arithmetic as addRow() and raises the same count, so later rows fall
        // where they would after visible ones. The hidden boxes also use up positions for
        // setText().
        const int row = m_count / m_columns;
        const int base = 3 * (m_count % m_columns);
        auto* label = new QLabel(this);
        styleLabel(label);
        auto* box = new ZTextBox(this);
        box->hide();
        attach(box, QString());
        if (m_editorWidth > 0)
            box->setFixedWidth(m_editorWidth);
        m_grid->addWidget(label, row, base, 1, 1, kLabelAlign);
        m_grid->addWidget(box, row, base + 1, 1, 1, kEditorAlign);
        m_grid->addItem(editorSpacer(m_spacerWidth), row, base + 2, 1, 1);
        // The same column that addRow() uses for a span of 1, for example 7 with two columns.
        m_grid->addItem(rowFiller(), row, 3 * m_columns + 1);
        ++m_count;
    }
}

void ZGroupBox::addEndSpacer()
{
    // The place comes from the current count, so this belongs after the last row: 5 rows in two
    // columns fill grid rows 0 to 2, and the stretch goes to 5 / 2 + 1 = 3.
    m_grid->addItem(new QSpacerItem(20, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding),
                    m_count / m_columns + 1, 0, 1, m_columns);
}

void ZGroupBox::addWidgetAt(QWidget* widget, int row, int column, int rowSpan, int colSpan)
{
    m_grid->addWidget(widget, row, column, rowSpan, colSpan);
}

void ZGroupBox::setText(int index, const QString& text)
{
    if (index < 0 || index >= m_widgets.size())
        return;
    // The cast goes across from the editor interface to the widget class. An editor that is no
    // line edit is passed over but keeps its position.
    if (auto* box = dynamic_cast<QLineEdit*>(m_widgets.at(index)))
        box->setText(text);
}

void ZGroupBox::setTexts(const QString& texts)
{
    setTexts(texts.split(QLatin1Char(',')));
}

void ZGroupBox::setTexts(const QStringList& texts)
{
    // Texts beyond the registered editors are dropped by the range check in setText().
    for (int i = 0; i < texts.size(); ++i)
        setText(i, texts.at(i));
}

void ZGroupBox::setEditable(bool editable)
{
    m_editable = editable;
    for (int i = 0; i < m_grid->count(); ++i) {
        // Spacers are grid items without a widget and give null here. Rows added afterwards are
        // not touched, so call this once the form is built.
        if (QWidget* widget = m_grid->itemAt(i)->widget())
            widget->setEnabled(editable);
    }
}

void ZGroupBox::setSizes(int spacerWidth, int editorWidth, int labelWidth)
{
    // addRow() reads these when it places a row, so rows already placed keep their sizes. An
    // editor width of 0 leaves the editors' widths alone.
    m_spacerWidth = spacerWidth;
    m_editorWidth = editorWidth;
    m_labelWidth = labelWidth;
}

// The lower bound of 1 keeps the division and modulo in addRow() valid. Rows already placed stay
// where they are, so set the count before the first row.
void ZGroupBox::setColumnCount(int columns)
{
    // Rows are placed by count / columns.
    m_columns = qMax(1, columns);
}
