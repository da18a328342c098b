/*
 * Builds JavaScript source as strings and runs none of it. Text arguments go through jsString(),
 * while function names and the fixed parts are inserted as they are.
 */
#include "form/webview/PageScripts.h"

#include "util/StatUtil.h"

using StatUtil::jsString;

namespace PageScripts {

QString call(const QString& function, const QString& text)
{
    return function + QLatin1Char('(') + jsString(text) + QLatin1String(");");
}

QString focusEvent()
{
    return QStringLiteral("TamselAI.$emit('user-input-focus',{})");
}

QString messageEvent(const QString& text)
{
    return QLatin1String("TamselAI.$emit('user-message-input',") + jsString(text) + QLatin1Char(')');
}

QString customMessage(const QString& text)
{
    return QLatin1String("SEBR.setMessage({message: ") + jsString(text) + QLatin1String(", isSend: true})");
}

QString sendClick()
{
    // The button is looked up by id, then by name; without one the script does nothing. The
    // wrapping function keeps b out of the page's globals.
    return QStringLiteral("(function () {"
                          " var b = document.getElementById('aiPostButton')"
                          " || document.getElementsByName('aiPostButton')[0];"
                          " if (b) b.click(); })()");
}

QString inputFill(const QString& text)
{
    // The first textarea of the page is the last resort after id and name.
    return QLatin1String("(function () {"
                         " var e = document.getElementById('aiInput')"
                         " || document.getElementsByName('aiInput')[0]"
                         " || document.getElementsByTagName('textarea')[0];"
                         " if (e) { e.value = ") +
           jsString(text) + QLatin1String("; e.placeholder = ''; } })()");
}

QString storage(const QString& key, const QString& value)
{
    return QLatin1String("localStorage.setItem(") + jsString(key) + QLatin1String(", ") + jsString(value) +
           QLatin1Char(')');
}

} // namespace PageScripts
