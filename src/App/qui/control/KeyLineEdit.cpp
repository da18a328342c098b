/*
 * Turns single key presses into a stored shortcut. keyPressEvent first handles the keys that are
 * ignored or clear the field, then joins key and modifiers into one code, checks it, and only then
 * stores, shows and announces it, so a refused press leaves the previous shortcut in place. Key
 * presses are not passed on to QLineEdit.
 */
#include "qui/control/KeyLineEdit.h"

#include "LangHelper.h"
#include "qui/control/Toast.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QRegExpValidator>

namespace {

bool isLetter(int key)
{
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

bool isDigit(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

} // namespace

KeyLineEdit::KeyLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[a-zA-Z]+")), this));
    setInputMethodHints(Qt::ImhNone);
}

void KeyLineEdit::keyPressEvent(QKeyEvent* event)
{
    const int k = event->key();
    switch (k) {
    case Qt::Key_F20:
    case Qt::Key_unknown:
    case Qt::Key_Space:
        return;
    // Clearing sends no sigKeyChange; it shows only in key(), sequence() and the empty text.
    case Qt::Key_Backspace:
    case Qt::Key_Return:
        clearShortcut();
        return;
    // Holding Ctrl sends its own event before the letter's; returning here keeps the stored
    // shortcut until the full combination arrives.
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_CapsLock:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Escape:
    // The other modifiers: alone they are no shortcut either.
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
        qDebug() << QMetaEnum::fromType<Qt::Key>().valueToKey(k);
        return;
    default:
        break;
    }

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Key codes and modifier bits do not overlap, so adding joins them: Ctrl+S is 0x53 +
    // 0x04000000 = 0x04000053. Meta is not added and so does not count as a modifier below.
    int combo = k;
    if (modifiers & Qt::ShiftModifier)
        combo += Qt::SHIFT;
    if (modifiers & Qt::ControlModifier)
        combo += Qt::CTRL;
    if (modifiers & Qt::AltModifier)
        combo += Qt::ALT;
    const bool modified = combo != k;

    // Ctrl+5 and Ctrl+F5 both end here; a bare F5 passes both tests and is accepted.
    if (modified && !isLetter(k)) {
        refuse("kjjbzcsz", "快捷键不支持数字！");
        return;
    }
    if (!modified && (isLetter(k) || isDigit(k))) {
        refuse("kjjbzc", "快捷键不支持单独数字或者字母！");
        return;
    }

    const QString text = QKeySequence(combo).toString(QKeySequence::NativeText);
    m_sequence = QKeySequence(combo);
    setText(text);
    qDebug() << QStringLiteral("按键：") << combo;
    m_key = k;
    emit sigKeyChange(modifiers, k, text);
}

void KeyLineEdit::focusInEvent(QFocusEvent* event)
{
    qDebug() << "KeyLineEdit::focusInEvent";
    // The hook stays paused until focusOutEvent lifts it, so the two overrides have to stay a
    // pair.
    AppHelper::osHelper()->setKeyHookPaused(true);
    QLineEdit::focusInEvent(event);
}

void KeyLineEdit::focusOutEvent(QFocusEvent* event)
{
    qDebug() << "KeyLineEdit::focusOutEvent";
    AppHelper::osHelper()->setKeyHookPaused(false);
    QLineEdit::focusOutEvent(event);
}

void KeyLineEdit::clearShortcut()
{
    m_key = Qt::Key_unknown;
    m_sequence = QKeySequence();
    setText(QString());
}

void KeyLineEdit::refuse(const char* key, const char* defaultText)
{
    Toast::instance()->show(
        1, LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(defaultText)), 2000);
}
