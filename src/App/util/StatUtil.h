#pragma once

#include <QDateTime>
#include <QString>

class DeviceContext;
class WebviewWidget;

// Usage statistics, sent through the page function window.sendStatEvent(name, object).
namespace StatUtil {

// Base of all events; plain values built on the stack. The common fields are
// filled by sendEvent just before sending.
class StatEvent
{
public:
    explicit StatEvent(const QString& eventName);

    // The event as a JavaScript object literal, keys in the page's order.
    virtual QString toJson() const = 0;

    QString eventName;
    QString model;
    QString deviceType;
    QString appType;
    QString deviceSn;
    QString time;
    QString userId;

protected:
    ~StatEvent() = default;
};

class LoginEvent : public StatEvent
{
public:
    LoginEvent();
    QString toJson() const override;

    QString loginType;
    QString os;
    QString version;
    QString location;
    QString ip;
    QString remark;
};

class ErrorEvent : public StatEvent
{
public:
    ErrorEvent();
    QString toJson() const override;

    QString version;
    QString os;
    QString remark;
    QString errorCode;
    QString errorMessage;
    QString errorType;
    QString location;
    QString ip;
};

class FunctionEvent : public StatEvent
{
public:
    FunctionEvent();
    QString toJson() const override;

    QString function;
    QString start;
    QString end;
    int duration = 0; // seconds; 0 unless both times are valid
    QString context;
};

class UsageEvent : public StatEvent
{
public:
    UsageEvent();
    QString toJson() const override;

    QString interfaceType;
    QString usageType;
    QString option;
    int usage = 0;
    QString unit;
};

// Fills the common fields from the device (the current one when null) and runs
// the script in the view (the main web view when null). Without either, nothing
// is sent and a debug line says why.
void sendEvent(StatEvent& event, DeviceContext* context = nullptr, WebviewWidget* view = nullptr);

void sendNamedFunctionEvent(const QString& function, const QDateTime& start, const QDateTime& end,
                            DeviceContext* context = nullptr, WebviewWidget* view = nullptr);
// Names the function by its action type.
void sendFunctionEvent(int type, const QDateTime& start, const QDateTime& end,
                       DeviceContext* context = nullptr, WebviewWidget* view = nullptr);
void sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage, const QString& unit,
                    DeviceContext* context = nullptr, WebviewWidget* view = nullptr);
void sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage, const QString& unit,
                    const QString& option, DeviceContext* context = nullptr, WebviewWidget* view = nullptr);

// The display name of an action type; "其他" for unknown types.
QString functionName(int type);

// A single-quoted JavaScript string literal whose value is exactly the text.
QString jsString(const QString& text);

// The script that hands the event to the page.
QString buildScript(const StatEvent& event);

} // namespace StatUtil
