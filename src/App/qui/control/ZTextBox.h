#pragma once

#include "qui/control/IZWidget.h"

#include <QLineEdit>
#include <QVariant>

// A line edit bound to a field. On its first refresh it configures itself from
// the field's kind (an integer or a double validator and a maximum length);
// every edit is written into the record at once. With a minimum set, leaving
// the box pulls a number below it up to it and, for doubles, one above the
// maximum down to that maximum.
class ZTextBox : public QLineEdit, public IZWidget
{
    Q_OBJECT

public:
    explicit ZTextBox(QWidget* parent = nullptr);

    // Configures the validator from the bound field when the key is new or no
    // validator was set yet. Unbound: only stores the key and unblocks signals.
    void setOptionKey(const QString& key) override;
    void refresh() override;

    // Digits kept after the last "." when a value is shown; -1 keeps all.
    void setDecimals(int decimals) { m_decimals = decimals; }
    int decimals() const { return m_decimals; }
    // The bounds applied on focus-out: an int minimum clamps from below only;
    // a double minimum clamps from below and, when a maximum is set, from above.
    void setMinimum(const QVariant& minimum) { m_minimum = minimum; }
    void setMaximum(const QVariant& maximum) { m_maximum = maximum; }
    QVariant minimum() const { return m_minimum; }
    QVariant maximum() const { return m_maximum; }
    bool isValidatorSet() const { return m_validatorSet; }

    // Shows the text and, when bound, writes it into the record.
    void setValueText(const QString& text);

public slots:
    void TextBox_textEdited(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void clampToBounds();

    bool m_validatorSet = false;
    int m_decimals = -1;
    QVariant m_minimum;
    QVariant m_maximum;
};
