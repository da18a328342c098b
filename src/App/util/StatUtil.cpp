/*
 * Reports usage events by running a small script in a web page. The sending functions fill an
 * event on the stack and pass it to sendEvent, which stamps in the device, time and application
 * fields, has buildScript wrap the event's toJson in a call, and runs the result in the given view
 * or else in the main one. The order matters: toJson reads the fields as they stand, so the script
 * is built only after they are filled. Text reaches the script through jsString, which keeps
 * quotes and line breaks in it from ending a literal early.
 */
#include "util/StatUtil.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "form/webview/WebviewWidget.h"

#include <QStringList>

namespace StatUtil {

namespace {

// Without an AM/PM marker Qt's hh runs from 00 to 23, so three in the afternoon is written
// 15:00:00.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Builds "{k1:v1, k2:v2}" with every text value quoted exactly once.
class Literal
{
public:
    // The key goes in unquoted and so must be a valid JavaScript identifier; only the value is
    // escaped. text("a", "it's") adds the pair a:'it\'s'.
    Literal& text(const char* key, const QString& value)
    {
        m_pairs << QLatin1String(key) + QLatin1Char(':') + jsString(value);
        return *this;
    }
    // Unquoted, so the page receives a number and not a string.
    Literal& number(const char* key, int value)
    {
        m_pairs << QLatin1String(key) + QLatin1Char(':') + QString::number(value);
        return *this;
    }
    QString toString() const
    {
        return QLatin1Char('{') + m_pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }

private:
    // Finished pairs in the order they were added, which is the key order of the literal.
    QStringList m_pairs;
};

// The opening pairs of login, error and usage events. It returns by value, so each toJson chains
// its own pairs onto the temporary, which lives until toString has copied the text out at the end
// of the expression.
Literal common(const StatEvent& e)
{
    Literal l;
    l.text("velto_event_name", e.eventName)
        .text("velto_stat_model", e.model)
        .text("velto_stat_devicetype", e.deviceType)
        .text("velto_stat_apptype", e.appType)
        .text("velto_data_devicesn", e.deviceSn)
        .text("velto_data_time", e.time)
        .text("velto_data_userid", e.userId);
    return l;
}

QString deviceTypeName(int type)
{
    switch (type) {
    case DeviceContext::Pointer:
        return QStringLiteral("pointer");
    case DeviceContext::Mouse:
        return QStringLiteral("mouse");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

// Inside the parentheses the parameter hides the member of the same name, so this copies the
// argument into the member.
StatEvent::StatEvent(const QString& eventName) : eventName(eventName) {}

LoginEvent::LoginEvent() : StatEvent(QStringLiteral("velto_event_login")) {}

QString LoginEvent::toJson() const
{
    return common(*this)
        .text("velto_stat_logintype", loginType)
        .text("velto_stat_os", os)
        .text("velto_stat_version", version)
        .text("velto_data_location", location)
        .text("velto_data_ip", ip)
        .text("velto_data_remark", remark)
        .toString();
}

ErrorEvent::ErrorEvent() : StatEvent(QStringLiteral("velto_event_error")) {}

QString ErrorEvent::toJson() const
{
    return common(*this)
        .text("velto_stat_version", version)
        .text("velto_stat_os", os)
        .text("velto_stat_remark", remark)
        .text("velto_stat_errorcode", errorCode)
        .text("velto_stat_errormessage", errorMessage)
        .text("velto_stat_errortype", errorType)
        .text("velto_data_location", location)
        .text("velto_data_ip", ip)
        .toString();
}

FunctionEvent::FunctionEvent() : StatEvent(QStringLiteral("velto_event_function")) {}

// Starts from an empty Literal instead of common(), which would add the event name and put the
// keys in another order. A start or end that was not set is sent as ''.
QString FunctionEvent::toJson() const
{
    // The page learns the name from the call's first argument.
    return Literal()
        .text("velto_data_devicesn", deviceSn)
        .text("velto_data_time", time)
        .text("velto_data_userid", userId)
        .text("velto_stat_model", model)
        .text("velto_stat_devicetype", deviceType)
        .text("velto_stat_apptype", appType)
        .text("velto_stat_function", function)
        .text("velto_data_start", start)
        .text("velto_data_end", end)
        .number("velto_data_duration", duration)
        .text("velto_data_context", context)
        .toString();
}

UsageEvent::UsageEvent() : StatEvent(QStringLiteral("velto_event_usage")) {}

// The amount goes out as a number; option is '' when the event comes from the shorter
// sendUsageEvent.
QString UsageEvent::toJson() const
{
    return common(*this)
        .text("velto_stat_interfacetype", interfaceType)
        .text("velto_stat_usagetype", usageType)
        .text("velto_stat_option", option)
        .number("velto_data_usage", usage)
        .text("velto_data_unit", unit)
        .toString();
}

// Walks the text by UTF-16 units. Characters outside the basic plane pass through unchanged,
// because neither half of a surrogate pair matches a case below.
QString jsString(const QString& text)
{
    QString out;
    // Room for the text and its two quotes; each escape makes the result longer than this, and the
    // string then grows by itself.
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        switch (c.unicode()) {
        // A text ending in a backslash would otherwise escape the closing quote.
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        // A raw line break inside a quoted literal is a syntax error, and the whole script would
        // then not run.
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        // Line terminators to engines older than ES2019.
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

// The name still needs quoting here, while toJson already yields a finished literal and is
// inserted as it is.
QString buildScript(const StatEvent& event)
{
    // In a block: a top-level const would stay declared in the page, and the
    // second event sent to the same page would fail on the redeclaration.
    return QLatin1String("\n    {\n        const { sendStatEvent } = window;\n        sendStatEvent(") +
           jsString(event.eventName) + QLatin1String(", ") + event.toJson() +
           QLatin1String(");\n    }\n    ");
}

void sendEvent(StatEvent& event, DeviceContext* context, WebviewWidget* view)
{
    // Checked first, so that without a target the event is left untouched.
    if (!view && !mainWebView.get()) {
        QLOG_DEBUG() << "Failed to send stat event - Widget is nullptr";
        return;
    }
    const DeviceSnapshot device = currentDevice.snapshotOf(context);
    if (!device.valid) {
        QLOG_DEBUG() << "Failed to send stat event - device is nullptr";
        return;
    }

    // From here on, whatever the caller put in the common fields is overwritten.
    event.deviceSn = device.serialNumber;
    event.model = QString::number(device.model);
    event.deviceType = deviceTypeName(device.deviceType);
    event.appType = QStringLiteral("quillet");
    event.time = QDateTime::currentDateTime().toString(kTimeFormat);
    // The user id is sent as '' for every event.
    event.userId.clear();

    const QString script = buildScript(event);
    // A given view is used alone; the main view is not tried in its place.
    if (view) {
        view->runJs(script);
    } else if (!mainWebView.runJs(script)) {
        // The view went away since the check above.
        QLOG_DEBUG() << "Failed to send stat event - Widget is nullptr";
    }
}

// A time that is not valid leaves its text empty and the duration at 0. From 10:00:00 to 10:01:30
// the duration is 90; an end before the start gives a negative number.
void sendNamedFunctionEvent(const QString& function, const QDateTime& start, const QDateTime& end,
                            DeviceContext* context, WebviewWidget* view)
{
    FunctionEvent event;
    event.function = function;
    if (start.isValid())
        event.start = start.toString(kTimeFormat);
    if (end.isValid())
        event.end = end.toString(kTimeFormat);
    if (start.isValid() && end.isValid())
        event.duration = static_cast<int>(start.secsTo(end));
    sendEvent(event, context, view);
}

// The type is the index into the table, so the order of the entries is fixed: 0 and 1 share a
// name, 2 is "光标" and 22 is the last. A new name belongs at the end.
QString functionName(int type)
{
    static const char* const names[] = {
        "录音",     "录音",         "光标",       "放大镜",       "聚光灯",   "M键",
        "音量",     "语音打字",     "翻译打字",   "截屏翻译",     "划词翻译", "回车",
        "回退",     "鼠标灵敏度",   "返回桌面",   "自定义快捷键", "语音搜索", "一键百度",
        "切换窗口", "一键打开网页", "多通道切换", "AI页面",       "会议助手",
    };
    // The bound follows the table's size; the cast keeps the comparison signed.
    if (type < 0 || type >= int(sizeof names / sizeof names[0]))
        return QStringLiteral("其他");
    return QString::fromUtf8(names[type]);
}

void sendFunctionEvent(int type, const QDateTime& start, const QDateTime& end, DeviceContext* context,
                       WebviewWidget* view)
{
    sendNamedFunctionEvent(functionName(type), start, end, context, view);
}

void sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage, const QString& unit,
                    DeviceContext* context, WebviewWidget* view)
{
    // The empty QString in fifth place selects the longer overload, so this does not call itself.
    sendUsageEvent(interfaceType, usageType, usage, unit, QString(), context, view);
}

void sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage, const QString& unit,
                    const QString& option, DeviceContext* context, WebviewWidget* view)
{
    UsageEvent event;
    event.interfaceType = interfaceType;
    event.usageType = usageType;
    event.usage = usage;
    event.unit = unit;
    event.option = option;
    sendEvent(event, context, view);
}

} // namespace StatUtil
