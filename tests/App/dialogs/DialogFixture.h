#pragma once

// What the dialog tests share: a private application folder with its
// settings file, the toast as the user sees it, and a main window that
// records the slots the dialogs call on it.

#include "AppDirScope.h"

#include "config/Configurations.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QColor>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QVariantMap>
#include <QWidget>

namespace DialogTest {

const QColor kInfoColour(153, 153, 153, 200);
const QColor kWarningColour(254, 170, 51, 200);
const QColor kErrorColour(255, 81, 81, 200);

// The toast's text while it is shown, else empty.
inline QString toastText()
{
    ToastDlg* dialog = Toast::instance()->dialog();
    return dialog && dialog->isVisible() ? dialog->text() : QString();
}

inline QColor toastColour()
{
    return Toast::instance()->dialog()->palette().color(QPalette::Window);
}

inline void hideToast()
{
    Toast::instance()->setSuppressed(false);
    if (Toast::instance()->dialog())
        Toast::instance()->dialog()->hide();
}

class AppFolder : public TestSupport::AppDirScope
{
public:
    explicit AppFolder(const QVariantMap& values = {})
    {
        makeDir("/config");
        makeDir("/logs");
        {
            QSettings settings(filePath("/config/quillet.ini"), QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        Configurations::instance().load();
    }

    // The value as Python's configparser reads the file; "<absent>" without it.
    QString iniValue(const QString& section, const QString& key) const
    {
        QProcess python;
        python.start("python3", {"-c",
                                 "import configparser, sys\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.read(sys.argv[1], encoding='utf-8')\n"
                                 "print(c.get(sys.argv[2], sys.argv[3], fallback='<absent>'))",
                                 filePath("/config/quillet.ini"), section, key});
        python.waitForFinished(10000);
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    }
};

// The main window as the dialogs reach it through AppHelper::mainWidget.
class RecordingMainWindow : public QWidget
{
    Q_OBJECT

public:
    RecordingMainWindow() { AppHelper::instance()->setMainWidget(this); }
    ~RecordingMainWindow() override { AppHelper::instance()->setMainWidget(nullptr); }

    int quitCalls = 0;

public slots:
    void quitApplication() { ++quitCalls; }
};

} // namespace DialogTest
