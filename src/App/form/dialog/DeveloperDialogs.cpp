#include "form/dialog/DeveloperDialogs.h"

#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"

namespace {

// A developer dialog is kept once made; a closed one only hides, and each
// menu choice makes a new one.
template <typename Dialog> void open()
{
    auto* dialog = new Dialog(nullptr);
    dialog->show();
}

} // namespace

namespace DeveloperDialogs {

void openTester()
{
    open<TesterDialog>();
}

void openWebServer()
{
    open<TesterWebServDialog>();
}

void openSentry()
{
    open<TesterSentryDialog>();
}

void openSpeedTest()
{
    open<TesterSpeedDialog>();
}

} // namespace DeveloperDialogs
