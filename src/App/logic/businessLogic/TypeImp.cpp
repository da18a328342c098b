/*
 * Turns recognition results into typing requests: it types nothing itself but emits typingSignal
 * with the new text, the partial text it replaces and the whole text so far. startHandle resets
 * the texts and picks whether partials appear in the tip window or are typed straight away.
 * messageHandle then deals with partial and final results, or hands the final ones to translation.
 * stopHandle closes the tip and delays its follow-up work, so results that arrive shortly after
 * the stop still find their state. The texts are guarded by m_textMutex, and messageHandle leaves
 * window work to the main thread.
 */
#include "logic/businessLogic/TypeImp.h"

#include "AsrResult.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/CompanionNotice.h"
#include "form/dialog/TypingMicDialog.h"
#include "form/dialog/TypingTransDialog.h"
#include "form/webview/WebWindow.h"
#include "logic/client/BaiduClient.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"
#include "util/MainThread.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

const int kHttpModel = 22;
const int kUdpModel = 40;

// Looks for the word anywhere in the mark, so one mark can carry several words; a null action has
// none.
bool markHas(const KeyAction* action, const char* word)
{
    return action && action->mark.contains(QLatin1String(word), Qt::CaseInsensitive);
}

// Centres the window on the first screen.
void centreOnFirstScreen(QWidget* window)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QPoint centre = screens.first()->geometry().center();
    window->move(centre.x() - window->width() / 2, centre.y() - window->height() / 2);
}

} // namespace

TypeImp::TypeImp(DeviceContext* context) : QObject(nullptr), m_context(context)
{
    m_pDialog = new TypingMicDialog(7, true, nullptr);
    m_pDialog->hide();
    transDialog = new TypingTransDialog(context, QStringLiteral("asr_languageAndAccent"),
                                          QStringLiteral("translation_toLanguage"), nullptr);
    connect(transDialog, &TypingTransDialog::textSent, this, &TypeImp::receiveText);
    // The whole-text receivers' replies are logged by CompanionNotice.
    m_network = new QNetworkAccessManager(this);
}

TypeImp::~TypeImp()
{
    // The network manager is a child of this object and goes with it; the two windows were created
    // without a parent and have to be deleted here.
    delete m_pDialog;
    delete transDialog;
}

void TypeImp::applyActionMark()
{
    const BaseSetting* settings = m_context ? m_context->settings : nullptr;
    // The tip window is the default, also without settings; only the value 1 turns it off. A WebJs
    // or CustomJs mark below overrides the setting, so this line has to come first.
    tipMode = !settings || settings->asr_typingOutputMode != 1;
    const KeyAction* action = m_context ? m_context->selectedAction : nullptr;
    if (!action)
        return;
    QLOG_DEBUG() << "m_context->actionMark:" << action->mark;
    if (markHas(action, "WebJs") || markHas(action, "CustomJs"))
        tipMode = false;
    // Stays set after the stop, until the delayed CustomJs step in stopHandle resets it.
    if (markHas(action, "CustomJs"))
        partialsSuppressed = true;
}

bool TypeImp::startHandle()
{
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        lastPartial.clear();
        currentPartial.clear();
        m_allText.clear();
    }
    applyActionMark();

    const std::optional<QRect> caret = AppHelper::osHelper()->caretRect();
    const QString typingTitle = LangHelper::getUIString(QStringLiteral("yydazi"), QStringLiteral("语音打字"));
    // With no caret to go by, the tip is placed in the middle of the screen. In translation dialog
    // mode this is the only place that shows it, next to the translation window.
    if (!caret) {
        m_pDialog->setTitle(typingTitle);
        centreOnFirstScreen(m_pDialog);
        m_pDialog->showTip();
    }
    const bool dialogMode = m_context && m_context->settings && m_context->settings->translation_dialogMode;
    if (translateMode && !dialogMode) {
        m_pDialog->setTitle(
            LangHelper::getUIString(QStringLiteral("i18n_voice_translate"), QStringLiteral("语音翻译")));
        m_pDialog->showTip();
    } else if (translateMode) {
        transDialog->updateTranLangTitle();
        // Five pixels right of the caret and twenty below it: a caret at (100, 200), 2 wide and 16
        // high, has its bottom right at (101, 215), so the window goes to (106, 235).
        if (caret)
            transDialog->move(caret->bottomRight() + QPoint(5, 20));
        else
            centreOnFirstScreen(transDialog);
        transDialog->show();
    } else {
        m_pDialog->setTitle(typingTitle);
        m_pDialog->showTip();
    }
    return true;
}

void TypeImp::queueTipText(const QString& text)
{
    // Queued because messageHandle may run outside the dialog's thread; queued calls also keep
    // their order, so the emptying call after a final text cannot overtake it.
    QMetaObject::invokeMethod(m_pDialog, "updateText", Qt::QueuedConnection, Q_ARG(QString, text));
}

QSharedPointer<WorkMessage> TypeImp::messageHandle(QSharedPointer<WorkMessage> message)
{
    QLOG_DEBUG() << "[Test_Slow]";
    QLOG_DEBUG() << "TypeImp::messageHandle: " << true;
    if (!message || !message->isType(NodeType_Asr) || !message->payload)
        return {};
    const AsrResult result = *static_cast<const AsrResult*>(message->payload);

    if (translateMode) {
        // Only finished sentences are translated; partial ones are dropped without being shown or
        // typed.
        if (result.isCorrectFinish) {
            QPointer<TypeImp> self(this);
            const QString text = result.finishText;
            MainThread::run([self, text] {
                if (self)
                    self->handleTranslation(text);
            });
        }
        return {};
    }

    if (result.isCorrectFinish) {
        QString all;
        QString previous;
        {
            // The values are copied under the lock and the signal is emitted outside it: a
            // directly connected slot that calls allText() would otherwise wait for a lock its own
            // thread holds.
            std::lock_guard<std::mutex> lock(m_textMutex);
            m_allText += result.finishText;
            all = m_allText;
            previous = lastPartial;
        }
        // In this mode a final result is only collected; finishWholeText sends the whole text
        // after the stop.
        if (m_context && m_context->searchAsTyping)
            return {};
        if (tipMode) {
            queueTipText(result.finishText);
            // The replaced text is empty because in tip mode the partials went to the window, not
            // to the target.
            emit typingSignal(m_context, result.finishText, QString(), all, -1);
            queueTipText(QString());
        } else {
            // Suppressed partials were never typed: nothing of them to replace.
            emit typingSignal(m_context, result.finishText, partialsSuppressed ? QString() : previous, all,
                              result.isFinish);
        }
        QLOG_DEBUG() << "TypeImp::messageHandle: " << result.finishText;
        // The sentence is complete, so the next partial must start with nothing to replace;
        // otherwise it would overwrite the text just typed.
        std::lock_guard<std::mutex> lock(m_textMutex);
        lastPartial.clear();
        currentPartial.clear();
        return {};
    }

    QString all;
    QString previous;
    {
        // Without tip mode, the partials "he" and "hello" and the final "Hello." are emitted as
        // "he" replacing nothing, "hello" replacing "he", and "Hello." replacing "hello". The old
        // partial therefore has to be read before the new one is stored.
        std::lock_guard<std::mutex> lock(m_textMutex);
        all = m_allText;
        previous = currentPartial;
        lastPartial = result.text;
        currentPartial = result.text;
    }
    if (tipMode) {
        QLOG_DEBUG() << "m_pDialog->setText:" << result.text;
        queueTipText(result.text);
    } else if (!partialsSuppressed) {
        emit typingSignal(m_context, result.text, previous, all, -1);
    }
    return {};
}

QString TypeImp::allText() const
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_allText;
}

void TypeImp::handleTranslation(const QString& finishText)
{
    const BaseSetting* settings = m_context ? m_context->settings : nullptr;
    if (!settings)
        return;
    // Here the sentence is only added to the window; text gets typed when the window sends it back
    // through textSent to receiveText.
    if (settings->translation_dialogMode) {
        transDialog->appendText(finishText);
        return;
    }
    // The reply comes later, when this handler may be gone; the guarded pointer then turns it into
    // nothing.
    QPointer<TypeImp> self(this);
    BaiduClient::instance().translateText(
        finishText, settings->translation_fromLanguage, settings->translation_toLanguage,
        [self](const QString& text, int code, const QString&, const QString&) {
            // A failed translation is reported by the client; nothing is typed.
            if (self && code == 0)
                self->typeTranslation(text);
        },
        m_context);
}

void TypeImp::typeTranslation(const QString& text)
{
    // messageHandle adds nothing to m_allText while translating, so the translation itself also
    // serves as the whole text.
    emit typingSignal(m_context, text, QString(), text, -1);
    std::lock_guard<std::mutex> lock(m_textMutex);
    // receiveText appends the current partial to the whole text it reports, so the last
    // translation is included there.
    lastPartial = text;
    currentPartial = text;
}

bool TypeImp::stopHandle()
{
    QLOG_DEBUG() << "语音打字关闭对话框!!";
    m_pDialog->hideTip();
    if (tipMode)
        m_pDialog->updateText(QString());

    KeyAction* action = m_context ? m_context->selectedAction : nullptr;
    QLOG_DEBUG() << "m_context->selectedAction" << (action != nullptr);
    DeviceContext* context = m_context;
    if (action) {
        QLOG_DEBUG() << action->mark;
        // The order of the checks matters: a mark with both TypingEnter and CustomJs only gets the
        // Enter step.
        if (markHas(action, "TypingEnter")) {
            QTimer::singleShot(FollowUpDelayMs, this, [this, context] { emit typingEnterSignal(context); });
        } else if (markHas(action, "CustomJs")) {
            // The page window can be closed during the delay; the guarded pointer is then null and
            // the message is skipped, while the state is still reset.
            QPointer<WebWindow> window(action->window);
            QTimer::singleShot(FollowUpDelayMs, this, [this, context, window] {
                if (window)
                    window->sendCustomJsMessage();
                if (context)
                    context->selectedAction = nullptr;
                // Reset only after the delay, so that partials arriving just after the stop are
                // still kept from being typed.
                partialsSuppressed = false;
            });
        } else {
            QTimer::singleShot(FollowUpDelayMs, this, [context] {
                if (context)
                    context->selectedAction = nullptr;
            });
        }
    }
    // The delay gives the last final result time to reach m_allText before the text is sent.
    if (m_context && m_context->searchAsTyping)
        QTimer::singleShot(FollowUpDelayMs, this, &TypeImp::finishWholeText);
    QLOG_DEBUG() << "stopHandle" << true;
    return true;
}

void TypeImp::finishWholeText()
{
    m_pDialog->updateText(QString());
    const QString all = allText();
    QLOG_INFO() << "m_allText:" << all;
    if (!m_context)
        return;
    // Holds for one dictation: the next one types as usual unless the flag is set again.
    m_context->searchAsTyping = false;
    // Without a device the model is -1, which matches neither receiver, so nothing is sent.
    const int model = m_context->device ? m_context->device->model() : -1;
    if (model == kHttpModel)
        postWholeText(all);
    else if (model == kUdpModel)
        sendWholeTextDatagram(all);
}

void TypeImp::postWholeText(const QString& text)
{
    // The text is posted even without a device, then with an empty serial number.
    const QString serial = m_context && m_context->device ? m_context->device->serialNumber() : QString();
    CompanionNotice::postVoiceText(m_network, text, serial);
}

void TypeImp::sendWholeTextDatagram(const QString& text)
{
    CompanionNotice::sendDatagram(1, text);
    QLOG_DEBUG() << text << " Data sent to UDP server.";
}

void TypeImp::receiveText(QString text)
{
    QLOG_DEBUG() << "Received text:" << text;
    QString whole;
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        // Includes the sentence still being spoken: with "Hello." collected and "how" as the
        // current partial, the whole is "Hello.how".
        whole = m_allText + currentPartial;
    }
    emit typingSignal(m_context, text, QString(), whole, -1);
}

void TypeImp::recordVolume(int db)
{
    m_pDialog->setVolume(db / 5);
}
