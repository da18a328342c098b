/*
 * Runs two speech flows side by side, one fed by the computer's playback and one by the record
 * root handed to the constructor, and shows their text in one subtitle window. Requests enter
 * through invokeFunction: On prepares the playback capture, gives both roots a fresh engine and
 * speech node, hangs the chat nodes behind these and starts the roots; Off goes to stopFlow.
 * Stopping runs in timed stages on the event loop, and m_stopping bridges them so that isRunning
 * stays true until the end step has run. Recognised text comes back through the chat objects'
 * signals, and the subtitle slots tell the two sides apart by sender().
 */
#include "logic/businessLogic/meeting/SpeakerFuncImpl.h"

#include "QsLog.h"
#include "config/UiNames.h"
#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceLogic.h"
#include "form/dialog/RecordVolumeDialog.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/meeting/ChatImp.h"
#include "logic/businessLogic/record/AudioSpeaker.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RecordWorkHandler.h"
#include "logic/businessLogic/record/SpeakerCallback.h"
#include "logic/businessLogic/record/SpeakerWorkHandler.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

SpeakerFuncImpl::SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, AsynWorkNodePointer pAsrNode)
    : m_recordRoot(std::move(pRecordNode)), m_recordAsrNode(std::move(pAsrNode))
{
    QLOG_DEBUG() << "SpeakerFuncImpl::SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, AsynWorkNodePointer pAsrNode)";
    m_volume = new RecordVolumeDialog(AppHelper::instance()->mainWidget());
    if (QScreen* screen = AppHelper::screenAt()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left plus width minus 1, so the 1 is added back to sit flush in the
        // corner. On an area from 0 to 1919, a dialog 300 wide goes to 1919 - 300 + 1 = 1620 and
        // covers 1620 to 1919.
        m_volume->move(area.right() - m_volume->width() + 1, area.bottom() - m_volume->height() + 1);
    }
    // Made without a parent, so the destructor has to delete it.
    m_subtitle = new DoubleSubtitleWidget;
    connect(m_subtitle->exitButton(), SIGNAL(clicked()), this, SLOT(btnExit_subtitle_clicked()));
    connect(m_subtitle->menuButton(), SIGNAL(clicked()), this, SLOT(btnMenu_subtitle_clicked()));
    // Comes last because it wires the chats to m_volume and passes the context on to m_subtitle;
    // both must exist by then.
    setSpeakerStream();
}

SpeakerFuncImpl::~SpeakerFuncImpl()
{
    delete m_subtitle;
    // The QPointer is null if the main window has already destroyed the dialog, and deleting null
    // does nothing.
    delete m_volume.data();
    // Detach the callback first, so that the speaker does not keep a pointer to an object deleted
    // a few lines below.
    if (m_audioSpeaker)
        m_audioSpeaker->setCallback(nullptr);
    // The root's handler was built around the speaker, so this reference is given up while the
    // speaker still exists.
    m_speakerRoot.reset();
    delete m_speakerCallback;
    delete m_audioSpeaker;
}

RecordVolumeDialog* SpeakerFuncImpl::volumeWindow() const
{
    return m_volume.data();
}

void SpeakerFuncImpl::setContext(DeviceContext* context)
{
    ContextContainer::setContext(context);
    if (m_subtitle)
        m_subtitle->setContext(context);
    // Both flows serve this device: its languages, settings and messages.
    if (m_audioSpeaker)
        m_audioSpeaker->setContext(context);
    if (m_speakerCallback)
        m_speakerCallback->setContext(context);
    if (m_othersChat)
        m_othersChat->setContext(context);
    if (m_meChat)
        m_meChat->setContext(context);
}

bool SpeakerFuncImpl::isRunning() const
{
    // The flag keeps the answer true after the root has been stopped, through the second pause and
    // the wait for the capture.
    return (m_speakerRoot && m_speakerRoot->runState() == WorkNode::Started) || m_stopping;
}

void SpeakerFuncImpl::connectChat(ChatImp* chat)
{
    // Queued, so the text slots run later from this object's event loop and not inside the chat's
    // emit; sender() still names the chat there.
    connect(chat, SIGNAL(text(QString)), this, SLOT(subtitle_showText(QString)), Qt::QueuedConnection);
    connect(chat, SIGNAL(translatedText(QString)), this, SLOT(subtitle_showTranslatedText(QString)),
            Qt::QueuedConnection);
    connect(chat, SIGNAL(recordingVol(int)), m_volume, SLOT(recordingVol(int)));
    connect(chat, SIGNAL(chats(QVector<ChatInfo>)), this, SIGNAL(chatList(QVector<ChatInfo>)));
}

void SpeakerFuncImpl::setSpeakerStream()
{
    // The dispatcher's device, which binds this controller (setContext passes
    // it on to what is made here); not the device the main window added last.
    DeviceContext* context = this->context();
    QLOG_DEBUG() << "SpeakerFuncImpl::setSpeakerStream!!";

    // The order follows from what each object takes: the handler in the root needs the speaker,
    // and the callback needs the root.
    m_audioSpeaker = new AudioSpeaker(context);
    m_speakerRoot = AsynWorkNodePointer::create(QStringLiteral("Node Start&Speaker"),
                                                QSharedPointer<SpeakerWorkHandler>::create(m_audioSpeaker));
    m_speakerCallback = new SpeakerCallback(context, m_speakerRoot);
    m_audioSpeaker->setCallback(m_speakerCallback);

    m_othersChat = QSharedPointer<ChatImp>(new ChatImp(QStringLiteral("Others")));
    connectChat(m_othersChat.data());
    m_speakerChatNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node SpeakerChat"), m_othersChat);

    if (m_recordRoot) {
        // If the handler or its device is of another type, m_recordAdapter stays null; starting
        // and stopping then leave out the record callback, and finishChat has no microphone data.
        if (auto handler = m_recordRoot->handler().dynamicCast<RecordWorkHandler>())
            m_recordAdapter = dynamic_cast<RecordDeviceAdapter*>(handler->device());
    }

    m_meChat = QSharedPointer<ChatImp>(new ChatImp(QStringLiteral("Me")));
    connectChat(m_meChat.data());
    m_recordChatNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node RecordChat"), m_meChat);
    // The objects made above did not exist at any earlier binding, so the context is passed on
    // once more.
    setContext(context);
}

void SpeakerFuncImpl::invokeFunction(QuilletActionType messageType, QuilletFunctionFlags flags, QString msg)
{
    DeviceContext* device = context();
    const int bits = static_cast<int>(flags);
    QString flagText = QString::number(bits);
    // On wins if both bits are set, here as well as in the branches below.
    if (bits & FunctionFlag_On)
        flagText += QStringLiteral(",on");
    else if (bits & FunctionFlag_Off)
        flagText += QStringLiteral(",off");

    if (device) {
        // The request is noted on the device for every action type, also for those that this
        // controller then ignores. The end of stopFlow reads actionType again.
        device->actionType = messageType;
        device->actionFlags = bits;
        device->actionMsg = msg;
        if (isVoiceFunctionBusy(device)) {
            // The refused request was already stored as the device's current action, so its flags
            // are turned to Off; otherwise the device would look as if the function were on.
            device->actionFlags = FunctionFlag_Off;
            QLOG_WARN() << "Failed to start function regarding to voice: Only one device can execute voice function "
                           "in one time";
            return;
        }
    }
    if (AppHelper::isCTYunForground())
        return;
    QLOG_DEBUG().noquote() << "唤起功能: functionType - " + functionTypeName(messageType, 1000) + ", flags -  "
            + flagText;
    if (messageType != ActionType_Chat)
        return;

    if (bits & FunctionFlag_On) {
        m_audioSpeaker->init();
        QLOG_DEBUG() << "m_audioSpeaker->initialize() is OK";
        // The capture worker opens the playback device before the flows start.
        QThread::msleep(1000);
        // The two sides start independently: if one engine cannot be made, the other side still
        // runs, and each result is logged.
        const bool speakerStarted = startSpeakerChat();
        const bool recordStarted = startRecordChat();
        // The flags are printed in binary, padded with blanks to eight places: 5 appears as five
        // blanks and 101.
        QLOG_DEBUG().noquote() << "HM_Chat： m_pWorkFlow->start():" + functionTypeName(messageType, 1000)
                + ", flags -  " + QStringLiteral("%1").arg(bits, 8, 2, QLatin1Char(' ')) + "speaker start: "
                + (speakerStarted ? "true" : "false") + " " + (recordStarted ? "true" : "false");
        if (bits & FunctionFlag_Subtitle) {
            m_subtitle->clearText();
            m_subtitle->resetPosition();
            m_subtitle->show();
            m_subtitle->applySettings();
        }
    } else if (bits & FunctionFlag_Off) {
        QLOG_DEBUG().noquote() << QStringLiteral("[Debug]") + "接受到关闭消息!";
        // The delay is used twice in stopFlow, so finishChat runs a second after this at the
        // earliest, and later if the capture is still ending.
        stopFlow(500, [this] { finishChat(); });
    }
}

// Rebuilds the part behind a root and returns engine and node through the reference parameters. On
// false the root has no following node, so callers must not start it; engine and speechNode may
// then still hold their former values.
bool SpeakerFuncImpl::refreshEngine(const AsynWorkNodePointer& root, QSharedPointer<IAsrEngine>& engine,
                                    AsynWorkNodePointer& speechNode, const char* side)
{
    if (!root)
        return false;
    // The links of the previous run go first; otherwise the root would feed the old speech node as
    // well as the new one.
    root->clearNext();
    DeviceContext* device = context();
    const QString lang = device && device->settings ? device->settings->asr_languageAndAccent : QString();
    QLOG_DEBUG().noquote() << "refreshAsrEngine: " + lang;
    Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::ASR, lang);
    if (!setting) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        return false;
    }
    // The engine goes when the last node holding it lets go, after the current event.
    engine.reset(AsrEngineHelper::createEngine(setting, device), &QObject::deleteLater);
    if (!engine)
        return false;
    engine->setContext(device);
    // The node must exist before the callback, which is built with it. Linking it to the root
    // comes last, when the engine already has its context and callback.
    speechNode = AsynWorkNodePointer::create(QStringLiteral("Node ASR"), QSharedPointer<AsrHandler>::create(engine));
    engine->setCallback(new AsrCallbackAdapter(device, speechNode));
    root->addNext(speechNode);
    QLOG_DEBUG().noquote() << QString::fromLatin1(side) + " refreshAsrEngine: " + lang + " is setuped.";
    return true;
}

bool SpeakerFuncImpl::refreshSpeakerEngine()
{
    return refreshEngine(m_speakerRoot, m_speakerEngine, m_speakerAsrNode, "speaker");
}

bool SpeakerFuncImpl::refreshRecordEngine()
{
    return refreshEngine(m_recordRoot, m_recordEngine, m_recordAsrNode, "record");
}

namespace {

void engineFailed()
{
    QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
    Toast::instance()->show(Toast::Warning,
                            QCoreApplication::translate("TUI", "识别模块创建失败，请检查语言是否设置正确!"), 2000);
}

} // namespace

bool SpeakerFuncImpl::startSpeakerChat()
{
    if (!refreshSpeakerEngine()) {
        engineFailed();
        return false;
    }
    // The chain is now root, speech node, chat node; with the chat node missing, recognised text
    // would not reach the chat.
    m_speakerAsrNode->clearNext();
    m_speakerAsrNode->addNext(m_speakerChatNode);
    // Set before the start, so that the callback already knows its chat when the first audio
    // arrives.
    m_speakerCallback->setRecordStatus(m_othersChat);
    m_speakerRoot->start();
    QLOG_DEBUG() << "SpeakerFunc start!";
    return true;
}

bool SpeakerFuncImpl::startRecordChat()
{
    // This also replaces the speech node given to the constructor, so m_recordAsrNode must be read
    // only after the refresh.
    if (!refreshRecordEngine()) {
        engineFailed();
        return false;
    }
    m_recordAsrNode->clearNext();
    m_recordAsrNode->addNext(m_recordChatNode);
    if (m_recordAdapter) {
        if (auto* callback = dynamic_cast<RecordCallbackAdapter*>(m_recordAdapter->callback()))
            callback->setRecordStatus(m_meChat);
    }
    m_recordRoot->start();
    QLOG_DEBUG() << "recordFunc start!";
    return true;
}

void SpeakerFuncImpl::stopFlow(int delayMs, std::function<void()> done)
{
    // A request made while an earlier one is still being worked off is dropped together with its
    // done, so the end step cannot run twice for one meeting.
    if (!m_speakerRoot || m_speakerRoot->runState() != WorkNode::Started || m_stopping)
        return;
    // Until the end step has run, the meeting still holds the record root.
    m_stopping = true;
    // With this as the timer's context object, the step is not run if the controller is destroyed
    // during the pause.
    QTimer::singleShot(delayMs, this, [this, delayMs, done = std::move(done)] {
        qDebug() << "[Debug]" << " 流程关闭, m_pWorkFlow->stop()";
        m_speakerRoot->stop();
        if (m_recordRoot)
            m_recordRoot->stop();
        // The chats are detached only after both roots were told to stop.
        m_speakerCallback->setRecordStatus({});
        if (m_recordAdapter) {
            if (auto* callback = dynamic_cast<RecordCallbackAdapter*>(m_recordAdapter->callback()))
                callback->setRecordStatus({});
        }
        // The second pause gives work already under way time to arrive. With a delay of 500, the
        // roots stop at 500 ms and the look at the capture follows at 1000 ms.
        QTimer::singleShot(delayMs, this, [this, done] {
            afterTheCapture([this, done] {
                if (done)
                    done();
                // Cleared only after done has returned, so isRunning is still true while the end
                // step reads the buffers.
                m_stopping = false;
                DeviceContext* device = context();
                if (!device || device->actionType != 1)
                    AppHelper::instance()->closeRawDataFiles();
            });
        });
    });
}

namespace {
// Longest wait at the end for the playback capture's last block: one wait of
// its worker and a second more.
constexpr int CaptureEndWaitMs = SpeakService::WaitMs + 1000;
} // namespace

void SpeakerFuncImpl::afterTheCapture(std::function<void()> next)
{
    // The other party's last block reaches the buffer just before the capture
    // worker's end, which a busy machine can delay past the fixed pauses.
    if (!m_audioSpeaker || !m_audioSpeaker->capturing()) {
        next();
        return;
    }
    // The waiter is the context of both the signal and the timer, so deleting it cancels whichever
    // has not fired. As a child of this object it also goes with the controller, and next is then
    // never called.
    auto* waiter = new QObject(this);
    auto once = std::make_shared<std::function<void()>>(std::move(next));
    auto run = [waiter, once] {
        waiter->deleteLater();
        // deleteLater takes effect only later, so the signal and the timer can both get here. The
        // function is moved out and the slot emptied before the call, which makes a second or
        // nested run do nothing.
        if (*once)
            std::exchange(*once, nullptr)();
    };
    connect(m_audioSpeaker, &AudioSpeaker::captureEnded, waiter, run);
    // Also covers a captureEnded sent between the capturing() test and the connect above, which
    // would otherwise be waited for without end.
    QTimer::singleShot(CaptureEndWaitMs, waiter, [run] {
        QLOG_WARN() << "the playback capture did not end in time: the meeting ends without its last block";
        run();
    });
}

void SpeakerFuncImpl::subtitle_showText(QString text)
{
    // Row 1 belongs to the other party and row 0 to the user. Called directly, not through a
    // signal, sender() is null and nothing is shown.
    QObject* from = sender();
    if (from == m_othersChat.data())
        m_subtitle->showText(1, text);
    else if (from == m_meChat.data())
        m_subtitle->showText(0, text);
}

void SpeakerFuncImpl::subtitle_showTranslatedText(QString text)
{
    QObject* from = sender();
    if (from == m_othersChat.data())
        m_subtitle->showTranslatedText(1, text);
    else if (from == m_meChat.data())
        m_subtitle->showTranslatedText(0, text);
}

void SpeakerFuncImpl::hideSubtitles()
{
    if (m_subtitle->isVisible()) {
        m_subtitle->clearText();
        m_subtitle->hide();
    }
}

void SpeakerFuncImpl::btnExit_subtitle_clicked()
{
    // Closes only the window; both flows go on and the meeting is still written at its end.
    hideSubtitles();
}

void SpeakerFuncImpl::btnMenu_subtitle_clicked()
{
    QLOG_DEBUG().nospace() << "btnMenu_subtitle_clicked" << " clicked!";
}

// Turns a scroll into a key event and lets the device's own logic resolve it, as if the device had
// sent it; the two directions differ only in the key number.
void SpeakerFuncImpl::scroll(int key)
{
    DeviceContext* device = context();
    if (!device || !device->logic)
        return;
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 2;
    event.key = key;
    device->logic->resolveKey(event);
}

void SpeakerFuncImpl::handleLeftButtonScrollUp()
{
    scroll(113);
}

void SpeakerFuncImpl::handleLeftButtonScrollDown()
{
    scroll(114);
}
