#pragma once

#include <QString>

// The scripts native code runs in pages. Every text put into one becomes a
// JavaScript string literal, so quotes, backslashes and line breaks reach the
// page unchanged.
namespace PageScripts {

// A call of a page function with one string argument: "name('text');".
QString call(const QString& function, const QString& text);

// The AI pages' chat events and controls.
QString focusEvent();
QString messageEvent(const QString& text);
QString customMessage(const QString& text);
QString sendClick();
QString inputFill(const QString& text);
// localStorage.setItem(key, value)
QString storage(const QString& key, const QString& value);

} // namespace PageScripts
