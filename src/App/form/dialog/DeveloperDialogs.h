#pragma once

// The developer dialogs that the main window's developer menu opens. Each call
// makes a new dialog without parent and shows it modeless; the dialog decides
// whether it hides or deletes itself when closed.
namespace DeveloperDialogs {

// Diagnostic dumps, the voice-tip window test, the browser developer tools.
void openTester();
// The inner web server and the local REST server.
void openWebServer();
// Crash-report test events.
void openSentry();
// The application-server speed test.
void openSpeedTest();

} // namespace DeveloperDialogs
