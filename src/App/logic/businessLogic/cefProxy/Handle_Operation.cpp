// The page's operation routes built so far: the shortcut capture.
#include "form/dialog/ShortcutkeyDialog.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs the capture modally; the dialog itself stores what it captured.
CefResult shortcutKey()
{
    CefResult result;
    ShortcutkeyDialog dialog;
    if (dialog.exec() == QDialog::Accepted) {
        const QJsonObject reply{{QStringLiteral("shortcutKey"), dialog.keyName()}};
        result.setSuccess(QStringLiteral("设置成功"),
                          QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    } else {
        result.setError(1, QStringLiteral("取消设置"), QString());
    }
    return result;
}

struct Handle_Operation
{
    Handle_Operation()
    {
        IDistributor::instance()->registerRoute(
            QStringLiteral("operation/shortcutKey"), QStringLiteral("获取快捷键"),
            [](QList<QVariant>*, QMap<QString, QVariant>*) { return shortcutKey(); }, RouteKind::Query);
    }
};

const Handle_Operation handleOperation;

} // namespace
