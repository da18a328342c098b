#pragma once

// Shared by the tests of the connection tester loaded as the program loads it:
// the plug-in itself, the engine settings the program would hand it, a PCM
// file made by sox, and a watcher that answers the message boxes and file
// dialogs the plug-in opens.

#include "LogCollector.h"
#include "ProxyTestInterface.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <functional>

namespace KelvathTest {

const QString AiuiKey = QStringLiteral("aiui-key-7QzW");
const QString IatKey = QStringLiteral("iat-key-3ZpR");
const QString IatSecret = QStringLiteral("iat-secret-9XvN");

// From the folder it was built into, through the program's loader.
inline ProxyTestInterface* loadPlugin()
{
    AppHelper::setAppDirForTesting(QStringLiteral(KELVATH_DIR));
    ProxyTestInterface* plugin = proxyTestLoader().instance;
    AppHelper::setAppDirForTesting(QString());
    return plugin;
}

// A new tester dialog, as the developer menu opens it; null when none opened.
inline QDialog* openTester(ProxyTestInterface* plugin)
{
    const QWidgetList before = QApplication::topLevelWidgets();
    plugin->showTester();
    const QWidgetList after = QApplication::topLevelWidgets();
    for (QWidget* widget : after) {
        if (!before.contains(widget) && widget->objectName() == QLatin1String("TesterProxyDialog"))
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

struct Lang
{
    QString desc;
    QString param;
};

// One element of the engine settings text.
inline QJsonObject engineElement(const QString& appId, int type, const QString& url, const QString& desc,
                                 const QList<Lang>& languages)
{
    QJsonArray lang;
    for (const Lang& l : languages)
        lang.append(QJsonObject{{"desc", l.desc}, {"param", l.param}});
    const bool aiui = type == 0;
    return QJsonObject{{"appId", appId},
                       {"appKey", aiui ? AiuiKey : IatKey},
                       {"appSecret", aiui ? QString() : IatSecret},
                       {"desc", desc},
                       {"type", type},
                       {"url", url},
                       {"lang", lang}};
}

inline QString engineConfig(const QList<QJsonObject>& elements)
{
    QJsonArray array;
    for (const QJsonObject& e : elements)
        array.append(e);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Raw 16 kHz mono 16-bit PCM of that many samples.
inline bool makePcm(const QString& path, int samples, int frequency = 440)
{
    return QProcess::execute("sox", {"-r",
                                     "16000",
                                     "-n",
                                     "-r",
                                     "16000",
                                     "-b",
                                     "16",
                                     "-c",
                                     "1",
                                     "-e",
                                     "signed-integer",
                                     "-t",
                                     "raw",
                                     path,
                                     "synth",
                                     QString("%1s").arg(samples),
                                     "sine",
                                     QString::number(frequency),
                                     "vol",
                                     "0.5"}) == 0;
}

// Answers every message box with its default button and records it; hands file
// dialogs to the test.
class BoxWatcher : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QSize size;
    };

    BoxWatcher()
    {
        connect(&timer, &QTimer::timeout, this, &BoxWatcher::poll);
        timer.start(20);
    }

    QList<Seen> seen;
    std::function<void(QFileDialog*)> onFileDialog;

    QStringList texts() const
    {
        QStringList list;
        for (const Seen& s : seen)
            list << s.title + ": " + s.text;
        return list;
    }

private:
    // Answers from the event loop: a box's own loop must not run inside this
    // timer's slot, or the timer could not fire for the next box.
    void poll()
    {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            if (!widget->isVisible() || handled.contains(widget))
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                handled << box;
                seen << Seen{box->windowTitle(), box->text(), box->icon(), box->size()};
                QMetaObject::invokeMethod(
                    box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                handled << dialog;
                QMetaObject::invokeMethod(
                    dialog,
                    [this, dialog] {
                        if (onFileDialog)
                            onFileDialog(dialog);
                        else
                            dialog->reject();
                    },
                    Qt::QueuedConnection);
            }
        }
        handled.removeAll(nullptr);
    }

    QList<QPointer<QWidget>> handled;
    QTimer timer;
};

} // namespace KelvathTest
