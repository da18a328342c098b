// The feedback mail route of Handle_App.
#include "QsLog.h"
#include "logic/businessLogic/cefProxy/AppRoutes.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/SmtpHelper.h"
#include "util/UpgradeHelper.h"

#include <QDir>

namespace AppRoutes {

namespace {

// The log files and their rotated copies, then the crash dumps, in listing order.
QStringList attachments()
{
    QStringList files;
    // Only files directly in the folder are taken. A missing folder gives an empty list, so the
    // mail then goes without logs.
    const QDir logs(AppHelper::appDir() + QStringLiteral("/logs"));
    for (const QFileInfo& info : logs.entryInfoList(QDir::Files, QDir::NoSort))
        files << info.absoluteFilePath();
    const QDir app(AppHelper::appDir());
    for (const QFileInfo& info : app.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::NoSort))
        files << info.absoluteFilePath();
    return files;
}

} // namespace

CefResult sendEmail(Params* params)
{
    CefResult result(QStringLiteral("app/sendEmail"));
    if (isEmpty(params))
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    // The order counts, as the values are read below by position. All four must be present, even
    // if a text is empty.
    const QStringList keys = {QStringLiteral("contact"), QStringLiteral("phoneNum"), QStringLiteral("content"),
                              QStringLiteral("withLog")};
    for (const QString& key : keys) {
        if (!params->contains(key))
            return result.setError(1, QStringLiteral("请求参数错误"), QString());
    }
    const QString contact = params->value(keys[0]).toString();
    const QString phone = params->value(keys[1]).toString();
    // Contact "A" with phone "12" starts the subject with "[A-12]", without a phone with "[A]".
    // All four texts go in with one arg call, so a "%2" typed by the user stays as typed.
    const QString subject =
        QStringLiteral("[%1%2] [%3] 用户反馈 - QtQuillet V%4")
            .arg(contact, phone.isEmpty() ? QString() : QStringLiteral("-") + phone,
                 AppHelper::macAddress().remove(QLatin1Char(':')), UpgradeHelper::instance()->version());
    const QStringList files = params->value(keys[3]).toBool() ? attachments() : QStringList();

    // One mail object for the program's run.
    static SmtpHelper mail;
    // Starts as a failure, so a send that never reports back is not taken for a success. The
    // callback writes to these locals by reference and they are read right after the call, so it
    // has to run before sendMail returns.
    int outcome = 1;
    QString outcomeText;
    mail.sendMail(subject, params->value(keys[2]).toString(), files, [&](int code, const QString& message) {
        QLOG_DEBUG() << message;
        Toast::instance()->show(code == 0 ? Toast::Info : Toast::Error, message, 2000);
        outcome = code;
        outcomeText = message;
    });
    // Any non-zero code reaches the page as 1; the mail helper's message tells the cause.
    if (outcome != 0)
        return result.setError(1, outcomeText, QString());
    return result.setSuccess(QStringLiteral("成功发送"), QString());
}

} // namespace AppRoutes
