#pragma once

#include "form/webview/cef/QCefConfig.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

// The parts of start-up that main() runs in its fixed order and that need no
// browser context.
namespace StartupSteps {

// "-h" anywhere in the arguments, in any case.
bool isHiddenStart(const QStringList& arguments);

// GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, and GRPC_PROXY when the Google speech
// proxy is switched on; a variable that cannot be set is logged.
void setSpeechEnvironment();

// First start: auto start on, the flag cleared, the fastest server chosen;
// later starts check the chosen server.
void firstStartOrServerCheck();
// "/Setting/bCleanCache": the cache folder removed after 1 s, the flag cleared.
void cleanCacheIfAsked();

// The update check after 5 s, the proxy list and the UI-language list.
void scheduleBackgroundWork();

// The UI language code of a locale: "zh", "jp", "kor", "tr" or "en".
QString languageForLocale(const QLocale& locale);
// The stored UI language, chosen from the system locale when there is none.
QString chooseUiLanguage();

// The embedded browser's configuration for the UI language.
QCefConfig browserConfig(const QString& language);
QString userAgent();

// Every type that crosses threads in queued signals.
void registerMetaTypes();
// The HID library, the catalogues of the device factories, the device settings.
void initDevices();
// The application font: Poppins for English, else "Microsoft Yahei" 9 pt.
void setApplicationFont(const QString& language);

// Exit code of a start-up or event loop that ended in an exception.
constexpr int ExceptionExitCode = 2;
// Runs the program's body; an exception that escapes it is logged and
// reported as "Exception Happen!!", the crash reporter is closed, and the
// result is ExceptionExitCode.
int runGuarded(const std::function<int()>& body);

} // namespace StartupSteps
