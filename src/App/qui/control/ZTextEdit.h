#pragma once

#include "qui/control/IZWidget.h"

#include <QTextEdit>

// A plain-text editor bound to a text field, holding at most maxLength
// characters: what is typed beyond them is taken out again at the cursor.
// Every change is written into the record at once.
class ZTextEdit : public QTextEdit, public IZWidget
{
    Q_OBJECT

public:
    explicit ZTextEdit(QWidget* parent = nullptr);

    void refresh() override;

    void setMaxLength(int length) { m_maxLength = length; }
    int maxLength() const { return m_maxLength; }

public slots:
    void TextEdit_textChanged();

private:
    int m_maxLength = 500;
};
