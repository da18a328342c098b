/*
 * Fills a ZComboBox with fixed colours whose item values are QColor objects, and replaces its
 * refresh and its change slot. Reading turns the field's text into a QColor and looks for the
 * equal item; writing hands over the current item's QColor. The base constructor's connection
 * reaches the override because the slot is virtual.
 */
#include "qui/control/ZColorComboBox.h"

#include "orm/data/DataCore.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

struct NamedColor
{
    Qt::GlobalColor color;
    const char* name;
};

// Table order is item order, so the default index counts in it: 5 is red. QT_TRANSLATE_NOOP only
// marks the names; the constructor translates them under the same context.
const NamedColor kColors[] = {
    {Qt::black, QT_TRANSLATE_NOOP("TUI", "黑")},        {Qt::white, QT_TRANSLATE_NOOP("TUI", "白")},
    {Qt::darkGray, QT_TRANSLATE_NOOP("TUI", "深灰")},   {Qt::gray, QT_TRANSLATE_NOOP("TUI", "灰")},
    {Qt::lightGray, QT_TRANSLATE_NOOP("TUI", "浅灰")},  {Qt::red, QT_TRANSLATE_NOOP("TUI", "红")},
    {Qt::green, QT_TRANSLATE_NOOP("TUI", "绿")},        {Qt::blue, QT_TRANSLATE_NOOP("TUI", "蓝")},
    {Qt::cyan, QT_TRANSLATE_NOOP("TUI", "青")},         {Qt::magenta, QT_TRANSLATE_NOOP("TUI", "洋红")},
    {Qt::yellow, QT_TRANSLATE_NOOP("TUI", "黄")},       {Qt::darkRed, QT_TRANSLATE_NOOP("TUI", "暗红")},
    {Qt::darkGreen, QT_TRANSLATE_NOOP("TUI", "墨绿")},  {Qt::darkBlue, QT_TRANSLATE_NOOP("TUI", "深蓝")},
    {Qt::darkCyan, QT_TRANSLATE_NOOP("TUI", "深青")},   {Qt::darkMagenta, QT_TRANSLATE_NOOP("TUI", "紫红")},
    {Qt::darkYellow, QT_TRANSLATE_NOOP("TUI", "暗黄")},
};

} // namespace

ZColorComboBox::ZColorComboBox(QWidget* parent) : ZComboBox(parent, false, -1)
{
    for (const NamedColor& entry : kColors) {
        const QColor color(entry.color);
        QPixmap swatch(16, 12);
        swatch.fill(color);
        addItem(QIcon(swatch), QCoreApplication::translate("TUI", entry.name), color);
    }
}

void ZColorComboBox::refresh()
{
    QVariant value;
    if (isBound() && !boundRecord()->tryGetValue(boundField(), value)) {
        // Signals on: the default colour goes into the record.
        setCurrentIndex(defaultIndex());
        return;
    }
    // Silent from here on, so a colour outside the list shows the default without overwriting the
    // field.
    const QSignalBlocker blocker(this);
    if (!isBound()) {
        setCurrentIndex(defaultIndex());
        return;
    }
    // The text "#ff0000" becomes the same QColor as Qt::red and finds index 5; text that names no
    // colour matches no item.
    const int index = indexOfValue(QColor(value.toString()));
    setCurrentIndex(index >= 0 ? index : defaultIndex());
}

void ZColorComboBox::ComboBox_currentTextChanged(const QString& text)
{
    Q_UNUSED(text);
    // Index -1, the default set in the constructor, carries no colour and leaves the record as it
    // is.
    if (!isBound() || currentIndex() < 0)
        return;
    // A text field stores the colour as its name.
    boundRecord()->setValue(boundField(), currentData());
}
