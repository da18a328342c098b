#include "qui/control/ZTextEdit.h"

#include "orm/data/DataCore.h"

#include <QSignalBlocker>
#include <QTextCursor>

ZTextEdit::ZTextEdit(QWidget* parent) : QTextEdit(parent)
{
    connect(this, &QTextEdit::textChanged, this, &ZTextEdit::TextEdit_textChanged);
}

void ZTextEdit::refresh()
{
    const QSignalBlocker blocker(this);
    clear();
    if (!isBound())
        return;
    const Meta_Field* field = boundMetaField();
    if (field && !field->isNull(boundRecord()))
        setPlainText(field->value(boundRecord()).toString());
}

void ZTextEdit::TextEdit_textChanged()
{
    QString text = toPlainText();
    if (text.size() > m_maxLength) {
        // The characters just typed end at the cursor; they are the ones that go.
        int keep = m_maxLength + textCursor().position() - text.size();
        // A text set from code has the cursor at its start: cut its tail.
        if (keep < 0)
            keep = m_maxLength;
        text.remove(keep, text.size() - m_maxLength);
        {
            const QSignalBlocker blocker(this);
            setPlainText(text);
        }
        QTextCursor cursor = textCursor();
        cursor.setPosition(keep);
        setTextCursor(cursor);
    }
    if (isBound())
        boundRecord()->setValue(boundField(), text);
}
