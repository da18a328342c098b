#pragma once

#include <QKeySequence>
#include <QLineEdit>

// A read-only field that captures one keyboard shortcut: the combination the
// user presses is shown as text and announced with sigKeyChange. Combinations
// that cannot be a shortcut (a held modifier with anything but a letter, a bare
// letter or digit) are refused with a warning toast. While the field has the
// focus the program's global keyboard hook is paused, so the keys reach the
// field and not the program's own key handlers.
class KeyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit KeyLineEdit(QWidget* parent = nullptr);

    // The last accepted key without modifiers; Qt::Key_unknown when none.
    int key() const { return m_key; }
    // The last accepted combination; empty when none.
    QKeySequence sequence() const { return m_sequence; }
    // The capture rules in use; the program only uses the free rules.
    bool isFreeMode() const { return m_freeMode; }

signals:
    // modifiers as the key event delivered them (keypad and Meta included); key
    // without modifiers; keyName the combination of key, Shift, Ctrl and Alt
    // in QKeySequence::NativeText form.
    void sigKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void clearShortcut();
    void refuse(const char* key, const char* defaultText);

    int m_key = Qt::Key_unknown;
    QKeySequence m_sequence;
    bool m_freeMode = true;
};
