/*
 * Carries one capture from the plug-in to the translation dialog. start() runs the plug-in call on
 * a new thread, the plug-in's finish signal leads to processSnapshot(), and that sends the
 * clipboard image to text recognition and the words to the dialog. setContext() has to come first:
 * with no dialog, even verdict 8 is just logged.
 */
#include "form/screenshot/ExternalScreenShot.h"

#include "QsLog.h"
#include "ScreenShotInterface.h"
#include "form/dialog/TranslationDialog.h"
#include "logic/client/OcrClient.h"
#include "util/PluginLoader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

void Worker::runExternalProgram()
{
    QLOG_DEBUG() << "启动截屏插件";
    screenShotLoader().instance->startScreenShot();
    // Posted from the worker's own thread, so the deletion is carried out there as the thread
    // winds down.
    deleteLater();
    thread()->quit();
}

ExternalScreenShot* ExternalScreenShot::instance()
{
    static ExternalScreenShot* const capture = new ExternalScreenShot;
    return capture;
}

ExternalScreenShot::ExternalScreenShot() : m_plugin(screenShotLoader().instance)
{
    // The verdict comes from the worker thread: queued into this one.
    connect(m_plugin, &ScreenShotInterface::finish, this, &ExternalScreenShot::processSnapshot);
}

void ExternalScreenShot::setContext(DeviceContext* context)
{
    ContextContainer::setContext(context);
    if (m_dialog)
        return;
    m_dialog = new TranslationDialog(TranslationDialog::Screenshot, context, QStringLiteral("snapshot_ocrLanguage"),
                                     QStringLiteral("snapshot_tranToLanguage"));
    m_dialog->hide();
    m_dialog->setCollapsed(false);
    m_dialog->setIconHidden(true);
    m_dialog->updateTranLangTitle();
}

void ExternalScreenShot::start()
{
    // The flag is cleared in processSnapshot(), so a second start is ignored until the plug-in has
    // reported.
    if (m_running)
        return;
    m_running = true;
    auto* thread = new QThread;
    m_worker = new Worker;
    // Moved before the thread starts, so that the started signal runs the slot on the new thread
    // and the blocking call stays off this one.
    m_worker->moveToThread(thread);
    connect(thread, &QThread::started, m_worker.data(), &Worker::runExternalProgram);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void ExternalScreenShot::processSnapshot(int actionCode)
{
    QLOG_DEBUG() << "ExternalScreenShot::processSnapshot:" << actionCode;
    if (actionCode == 8 && m_dialog) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        const QImage image = mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
        m_dialog->updateTranLangTitle();
        // Recognition may answer after the dialog is gone; the guarded pointer then reads null and
        // the words are dropped.
        QPointer<TranslationDialog> dialog = m_dialog;
        OcrClient::instance().recognizeImage(
            image, settingValue(QStringLiteral("snapshot_ocrLanguage")).toString(),
            [dialog](const QStringList& words, const QString&, int) {
                QLOG_DEBUG() << "baidu OCR return:" << words;
                if (dialog)
                    dialog->translateRecognised(words);
            });
        m_dialog->show();
    } else {
        QLOG_DEBUG() << "unkown action code:" << actionCode;
    }
    // Cleared for every verdict, so a cancelled capture also allows the next one.
    m_running = false;
}
