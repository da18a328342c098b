/*
 * Data runs both ways between the box and one record field. refresh() shows the value with signals
 * blocked and has setOptionKey() pick the validator on the way; typing reaches the record through
 * textEdited, which Qt emits for the user's edits only. setText() alone therefore writes nothing,
 * and clampToBounds() uses setValueText() where a corrected number must be stored too.
 */
#include "qui/control/ZTextBox.h"

#include "orm/data/DataCore.h"
#include "qui/control/ZValidator.h"

namespace {

// Looks at the stored type, not at what could be converted: with a minimum held as a string,
// clampToBounds() does nothing.
bool holdsInt(const QVariant& value)
{
    return value.userType() == QMetaType::Int;
}

bool holdsDouble(const QVariant& value)
{
    return value.userType() == QMetaType::Double;
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

ZTextBox::ZTextBox(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &ZTextBox::TextBox_textEdited);
}

void ZTextBox::setOptionKey(const QString& key)
{
    if (key == m_optionKey && m_validatorSet)
        return;
    IZWidget::setOptionKey(key);
    if (!isBound()) {
        blockSignals(false);
        return;
    }
    // Without a field m_validatorSet stays false, so the next call with the same key gets past the
    // first check and tries again.
    const Meta_Field* field = boundMetaField();
    if (!field)
        return;

    // The box owns its validator; a new configuration replaces the old one.
    const QValidator* old = validator();
    switch (field->kind()) {
    case FieldKindInteger:
        setValidator(new ZIntValidator(this));
        // The longest int, -2147483648, has 11 characters with its sign.
        setMaxLength(11);
        break;
    case FieldKindDouble:
        setValidator(new ZDoubleValidator(this));
        setMaxLength(15);
        break;
    default:
        setValidator(nullptr);
        setMaxLength(40);
        break;
    }
    if (old && old->parent() == this)
        delete old;
    m_validatorSet = true;
}

void ZTextBox::refresh()
{
    blockSignals(true);
    clear();
    QString text;
    if (isBound()) {
        if (const Meta_Field* field = boundMetaField()) {
            setOptionKey(m_optionKey);
            if (!field->isNull(boundRecord()))
                text = field->value(boundRecord()).toString();
        }
    }
    // Cuts, does not round: with 2 decimals "3.149" has its dot at 1 and keeps 1 + 1 + 2 = 4
    // characters, "3.14".
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    if (m_decimals > 0 && dot >= 0)
        text = text.left(dot + 1 + m_decimals);
    setText(text);
    blockSignals(false);
}

void ZTextBox::setValueText(const QString& text)
{
    setText(text);
    if (isBound())
        boundRecord()->setValue(boundField(), text);
}

void ZTextBox::TextBox_textEdited(const QString& text)
{
    if (isBound())
        boundRecord()->setValue(boundField(), text);
}

void ZTextBox::focusOutEvent(QFocusEvent* event)
{
    // Comes before the base class call, which can emit editingFinished, so that its listeners find
    // the clamped text. An empty box stays empty.
    if (m_minimum.isValid() && !text().isEmpty())
        clampToBounds();
    QLineEdit::focusOutEvent(event);
}

void ZTextBox::clampToBounds()
{
    if (holdsInt(m_minimum)) {
        // Integers have a floor only.
        if (text().toInt() <= m_minimum.toInt())
            setValueText(QString::number(m_minimum.toInt()));
        return;
    }
    if (!holdsDouble(m_minimum))
        return;

    // "2.500" shows as "2.5", "3." as "3"; neither is written back on its own.
    QString shown = text();
    // The point is required: "100" keeps its zeros, while "3.00" becomes "3." here and "3" below.
    if (shown.size() > 1 && shown.contains(QLatin1Char('.')) && shown.endsWith(QLatin1Char('0'))) {
        while (shown.endsWith(QLatin1Char('0')))
            shown.chop(1);
        setText(shown);
    }
    if (shown.endsWith(QLatin1Char('.'))) {
        shown.chop(1);
        setText(shown);
    }

    const double value = shown.toDouble();
    const double lower = m_minimum.toDouble();
    if (value < lower) {
        setValueText(numberText(lower));
        return;
    }
    // Without a maximum there is no ceiling: an unset bound is not 0.
    if (m_maximum.isValid() && value > m_maximum.toDouble())
        setValueText(numberText(m_maximum.toDouble()));
}
