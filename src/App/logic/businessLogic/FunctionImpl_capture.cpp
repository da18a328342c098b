// Screenshot translation (type 9): the screenshot plug-in where the system
// offers it and its file is there, else the built-in capture window, whose
// picture is recognised here and translated in the window's dialog.
#include "logic/businessLogic/FunctionImpl.h"

#include "QsLog.h"
#include "form/WebMainWindow.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ExternalScreenShot.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "logic/client/OcrClient.h"
#include "util/AppHelper.h"

#include <QPointer>

#include <exception>

bool FunctionImpl::hasScreenshotPlugin()
{
    try {
        // Loads the plug-in on the first success.
        return ExternalScreenShot::instance() != nullptr;
    } catch (std::exception* e) {
        // The loader's errors, CommException among them.
        QLOG_INFO().noquote() << "screenshot plug-in not available, built-in capture window: " +
                                     QString::fromUtf8(e->what());
        delete e;
        return false;
    }
}

void FunctionImpl::startScreenshotTranslation(bool usePlugin)
{
    if (usePlugin) {
        ExternalScreenShot* capture = ExternalScreenShot::instance();
        capture->setContext(context());
        capture->start();
        return;
    }
    delete m_screenShot;
    // It grabs the screen as it is made.
    m_screenShot = new ScreenShotScreen(nullptr);
    m_screenShot->setContext(context());
    if (auto* main = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWidget())) {
        main->setFocus(Qt::OtherFocusReason);
        if (main->isMinimized()) {
            main->setWindowState(Qt::WindowNoState);
            main->showNormal();
            main->hide();
            m_screenShot->setRestoreMinimized(true);
        }
    }
    // The picture lives for the emission only.
    connect(
        m_screenShot, &ScreenShotScreen::catchSreenShot, this,
        [this](ScreenShotScreen::ActionType action, const QPixmap* image) { onCaptureFinished(action, image); },
        Qt::DirectConnection);
    m_screenShot->showFullScreen();
}

void FunctionImpl::onCaptureFinished(int action, const QPixmap* image)
{
    // Confirm is the capture window's own business.
    if (action != ScreenShotScreen::Translate || !image)
        return;
    QPointer<FunctionImpl> self(this);
    OcrClient::instance().recognizeImage(image->toImage(), settingValue(QStringLiteral("snapshot_ocrLanguage")).toString(),
                                         [self](const QStringList& words, const QString&, int) {
                                             if (self)
                                                 self->onCaptureText(words);
                                         });
}

void FunctionImpl::onCaptureText(const QStringList& words)
{
    TranslationDialog* dialog = m_screenShot ? m_screenShot->translationDialog() : nullptr;
    if (dialog)
        dialog->translateRecognised(words);
}
