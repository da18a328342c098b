#include "form/dialog/DeveloperDialogs.h"

#include "qui/control/Toast.h"

#include "QsLog.h"

#include <QString>

namespace {

// Until the dialog is part of the program, the developer is told so.
void unavailable(const char* dialog)
{
    const QString text = QStringLiteral("%1 is not part of this build").arg(QLatin1String(dialog));
    QLOG_WARN() << "developer menu:" << text;
    Toast::instance()->show(Toast::Warning, text, 3000);
}

} // namespace

namespace DeveloperDialogs {

void openTester()
{
    unavailable("TesterDialog");
}

void openWebServer()
{
    unavailable("TesterWebServDialog");
}

void openSentry()
{
    unavailable("TesterSentryDialog");
}

void openSpeedTest()
{
    unavailable("TesterSpeedDialog");
}

} // namespace DeveloperDialogs
