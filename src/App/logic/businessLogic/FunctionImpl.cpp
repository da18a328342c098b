/*
 * Takes one device's function requests, decides whether each may run, and drives the voice flows
 * and their delayed stop. invokeFunction records the request in the context, refuses it on a
 * conflict, and hands it to runCase, whose result decides whether collectStatistics sees it. A
 * voice start builds a fresh engine and speech node under the record root, hangs the typing or
 * search node below it, and starts the root last. A stop moves through two single-shot timers,
 * stopStep then completeStep, and finishPendingStop runs what is left of them at once before a new
 * voice start or a release.
 */
#include "logic/businessLogic/FunctionImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/UiNames.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "form/IMainWindow.h"
#include "form/dialog/RecordVolumeDialog.h"
#include "form/dialog/TypingMicDialog.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/SubtitleWidget.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/SearchImp.h"
#include "logic/businessLogic/TypeImp.h"
#include "logic/businessLogic/meeting/SpeakerFuncImpl.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RecordWorkHandler.h"
#include "logic/businessLogic/recording/AudioRecordBL.h"
#include "logic/businessLogic/recording/RecordImp.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/OsVersion.h"
#include "util/ErrorReport.h"
#include "util/StatUtil.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

FunctionImpl::EngineFactory& engineFactory()
{
    // One factory for the whole process, shared by all dispatchers and created on first use, so it
    // does not depend on the order in which static objects are built. While it is empty,
    // refreshAsrEngine takes its engines from AsrEngineHelper.
    static FunctionImpl::EngineFactory factory;
    return factory;
}

// The types that go through runVoiceFlow. ActionType_AsrRecording uses the same root but has its
// own case, so code that asks about the root or about speech time adds it separately.
bool isVoiceFlowType(int type)
{
    return type == ActionType_VoiceTyping || type == ActionType_TranslationTyping ||
           type == ActionType_VoiceSearch;
}

// Translation typing is in this group and in the voice flows, so a request of that type both asks
// for the quota and goes through the flow.
bool isQuotaType(int type)
{
    return type == ActionType_TranslationTyping || type == ActionType_ScreenshotTranslation ||
           type == ActionType_SelectionTranslation;
}

QString flagsText(int flags)
{
    QString text = QString::number(flags);
    // On is tested first, as in runVoiceFlow, so flags carrying both bits read as on.
    if (flags & FunctionFlag_On)
        text += QStringLiteral(",on");
    else if (flags & FunctionFlag_Off)
        text += QStringLiteral(",off");
    return text;
}

} // namespace

FunctionImpl::FunctionImpl(IMainWindow* window, DeviceContext* context, QObject* parent)
    : QObject(parent), m_window(window)
{
    if (context)
        context->functionImpl = this;
    // The effects overlay of the presenter cases.
    m_fullScreen = new FullScreenWidget(nullptr);
    m_fullScreen->hide();
    makeRecordingWindows(window);
    // Passes the context on to the objects that exist by now, which is why the overlay and the
    // recording windows are made before it.
    setContext(context);

    // The root's handler drives the record device and the callback feeds the root, so the order is
    // device, root, callback. The device gets its callback last, once the root behind it exists.
    m_recordDevice = new RecordDeviceAdapter(context, this);
    m_pWorkFlow = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node Start&Device"),
                                                       QSharedPointer<RecordWorkHandler>::create(m_recordDevice));
    m_recordCallback = new RecordCallbackAdapter(m_pWorkFlow);
    m_recordCallback->setContext(context);
    m_recordDevice->setCallback(m_recordCallback);

    m_typeImp = QSharedPointer<TypeImp>::create(context);
    m_typingNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), m_typeImp);
    if (window) {
        // Queued, so the window's slots run from its event loop and not inside the handler's emit.
        connect(m_typeImp.data(), &TypeImp::clipboard, window, &IMainWindow::setClipboard, Qt::QueuedConnection);
        connect(m_typeImp.data(), &TypeImp::vkPasteSignal, window, &IMainWindow::vkPasteSlot,
                Qt::QueuedConnection);
        // The signatures pick the five-argument forms; a bare member pointer would be ambiguous
        // for an overloaded name.
        connect(m_typeImp.data(),
                QOverload<DeviceContext*, QString, QString, QString, int>::of(&TypeImp::typingSignal), window,
                QOverload<DeviceContext*, QString, QString, QString, int>::of(&IMainWindow::typingSlot), Qt::QueuedConnection);
        connect(m_typeImp.data(), &TypeImp::typingEnterSignal, window, &IMainWindow::typingEnterSlot,
                Qt::QueuedConnection);
    }

    m_searchImp = QSharedPointer<SearchImp>::create();
    m_searchImp->setContext(context);
    m_searchNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node VoiceSearch"), m_searchImp);
    makeRecordHandler(context);

    // Single shot, because each stop needs exactly one stopStep and one completeStep; a repeating
    // timer would run them again.
    m_stopTimer.setSingleShot(true);
    m_completeTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, &FunctionImpl::stopStep);
    connect(&m_completeTimer, &QTimer::timeout, this, &FunctionImpl::completeStep);
}

FunctionImpl::~FunctionImpl()
{
    // A stop still pending is dropped here and its done is not called. release carries such a stop
    // out beforehand.
    m_stopTimer.stop();
    m_completeTimer.stop();
    // The meeting shares the root and the record device.
    delete m_speaker;
    // The root's handler was built on the record device, so the root is let go while the device
    // still exists.
    m_pWorkFlow.reset();
    m_asrNode.reset();
    m_engine.reset();
    // The sources hold the callback: they go first.
    delete m_recordDevice;
    m_recordDevice = nullptr;
    delete m_recordCallback;
    delete m_fullScreen;
    delete m_recorder;
    delete m_subtitle;
    // The QPointer reads null if the main window has already deleted the dialog, and deleting null
    // does nothing.
    delete m_volume.data();
    delete m_screenShot;
}

void FunctionImpl::setContext(DeviceContext* context)
{
    // The base class stores the context first, then the objects present get the same one. Null is
    // a valid argument: release uses it to detach them from the device.
    ContextContainer::setContext(context);
    if (m_fullScreen)
        m_fullScreen->setContext(context);
    if (m_recorder)
        m_recorder->setContext(context);
    if (m_subtitle)
        m_subtitle->setContext(context);
    if (m_speaker)
        m_speaker->setContext(context);
}

void FunctionImpl::setEngineFactoryForTesting(EngineFactory factory)
{
    // Takes effect at the next refreshAsrEngine; an engine already made stays in use until then.
    engineFactory() = std::move(factory);
}

// --- The request frame ----------------------------------------------------------------

void FunctionImpl::invokeFunction(QuilletActionType type, QuilletFunctionFlags flags, QString msg)
{
    DeviceContext* device = context();
    if (m_released || !device)
        return;
    const int flagBits = int(flags);
    // Written before the checks, so the context also shows a refused request. The two voice
    // refusals below then set its flags to Off, so that it does not read as a function that is on.
    device->actionType = type;
    device->actionFlags = flagBits;
    device->actionMsg = msg;
    if (isVoiceFunctionBusy(device)) {
        device->actionFlags = FunctionFlag_Off;
        QLOG_WARN() << "Failed to start function regarding to voice: Only one device can execute voice "
                       "function in one time";
        return;
    }
    if (sharesRecordRootWithRunning(type, flagBits)) {
        device->actionFlags = FunctionFlag_Off;
        return;
    }
    if (AppHelper::isCTYunForground())
        return;
    QLOG_DEBUG() << "唤起功能: functionType - " + functionTypeName(1000, type) + ", flags -  " +
                        flagsText(flagBits);
    // The answer arrives in onQuotaReply and is not looked at here: the case below runs whatever
    // it says.
    if (isQuotaType(type))
        queryQuota();
    // False keeps a request out of the statistics, for example a release repeated while its stop
    // is pending, or a voice start without an engine.
    if (!runCase(type, flagBits, msg))
        return;
    collectStatistics(type, flagBits);
}

bool FunctionImpl::sharesRecordRootWithRunning(int type, int flags) const
{
    // Only a start can take the root from another user, so releases pass.
    if (!(flags & FunctionFlag_On) || !m_speaker)
        return false;
    // The meeting and these flows run on the same root, source and buffer.
    const bool usesRoot = isVoiceFlowType(type) || type == ActionType_AsrRecording;
    if (usesRoot && m_speaker->isRunning()) {
        QLOG_WARN() << "Failed to start function regarding to voice: the meeting assistant (" +
                           functionTypeName(1000, ActionType_Chat) + ") of this device is running";
        return true;
    }
    // A flow counts as running only until its stop is requested. isStopPending covers both timers,
    // so after a normal release it holds for about 1000 ms, 500 for each step.
    const bool flowRuns = m_pWorkFlow->runState() == WorkNode::Started && !isStopPending();
    // A request for a meeting that is already running is let through, so that it reaches runChat.
    if (type == ActionType_Chat && flowRuns && !m_speaker->isRunning()) {
        QLOG_WARN() << "Failed to start the meeting assistant: " + functionTypeName(1000, m_flowType) +
                           " of this device is running";
        return true;
    }
    return false;
}

bool FunctionImpl::runCase(int type, int flags, const QString& msg)
{
    switch (type) {
    case ActionType_VoiceTyping:
    case ActionType_TranslationTyping:
    case ActionType_VoiceSearch:
        return runVoiceFlow(type, flags);
    case ActionType_Laser:
        runEffect(FullScreenWidget::Laser, flags);
        return true;
    case ActionType_Magnifier:
        runEffect(FullScreenWidget::Zoom, flags);
        return true;
    case ActionType_Spotlight:
        runEffect(FullScreenWidget::Spotlight, flags);
        return true;
    case ActionType_Volume:
        runLevel(flags);
        return true;
    case ActionType_MKey:
        return runMKey(flags, msg);
    case ActionType_Enter:
    case ActionType_Backspace:
    case ActionType_ShowDesktop:
    case ActionType_CustomShortcut:
    case ActionType_WebSearch:
    case ActionType_SwitchWindow:
    case ActionType_OpenWebPage:
        runKeyAction(type, flags);
        return true;
    case ActionType_AiPage:
        runAiPage(flags);
        return true;
    case ActionType_Recording:
        runRecording(flags);
        return true;
    case ActionType_AsrRecording:
        return runAsrRecording(flags);
    // The && asks for the plug-in only where isModern holds, so elsewhere no attempt is made to
    // load it.
    case ActionType_ScreenshotTranslation:
        // The capture starts on the release.
        if (flags & FunctionFlag_Off)
            startScreenshotTranslation(OsVersion::isModern() && hasScreenshotPlugin());
        return true;
    case ActionType_SelectionTranslation:
        runSelectionTranslation(flags);
        return true;
    case ActionType_Chat:
        runChat(flags);
        return true;
    default:
        // A type without a case does nothing here but still goes on to the statistics.
        return true;
    }
}

// --- Translation quota ----------------------------------------------------------------

void FunctionImpl::queryQuota()
{
    // The quota of this dispatcher's own device, whichever device the main
    // window shows.
    DeviceContext* device = context();
    const QString serial = device && device->device ? device->device->serialNumber() : QString();
    // The reply may come after this dispatcher is deleted. The guarded pointer is null by then and
    // the handlers do nothing.
    QPointer<FunctionImpl> self(this);
    MainClientV2::queryApiLimits(serial, QStringLiteral("BaiDuTranslate"))
        ->success([self](const QString& body) {
            if (self)
                self->onQuotaReply(body);
        })
        ->fail([self](const QString& message, int code) {
            if (self)
                self->onQuotaError(message, code);
        });
}

void FunctionImpl::onQuotaReply(QString body)
{
    QLOG_DEBUG() << "queryApiLimits return:" + body;
    const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
    DeviceContext* device = context();
    // Only the string "0" means unrestricted. A body that is not a JSON object gives an empty
    // object, whose resp_code reads as an empty string, so it sets the limit just as another code
    // would.
    const bool limited = reply.value(QStringLiteral("resp_code")).toString() != QLatin1String("0");
    if (device)
        device->translationLimited = limited;
    if (limited)
        Toast::instance()->show(Toast::Warning,
                                LangHelper::getUIString(QStringLiteral("i18n_translate_limted"),
                                                        QStringLiteral("翻译接口调用已被限制，请联系客服!")),
                                2000);
}

void FunctionImpl::onQuotaError(QString message, int code)
{
    REPORT_ERROR() << "queryApiLimits error:" + message + ", code:" + QString::number(code);
}

// --- Voice flows ----------------------------------------------------------------------

bool FunctionImpl::runVoiceFlow(int type, int flags)
{
    if (flags & FunctionFlag_On)
        return startVoiceFlow(type);
    if (flags & FunctionFlag_Off) {
        QLOG_DEBUG() << QStringLiteral("[Debug]") + QStringLiteral("接受到关闭消息!");
        // Another stop of a run already stopping (silence stops repeat):
        // the run's stop and statistics come once.
        if (isStopPending())
            return false;
        // The root runs the meeting, not a flow of this key: nothing to stop.
        if (m_speaker && m_speaker->isRunning())
            return true;
        // Does nothing when no flow runs, yet the release still returns true and reaches the
        // statistics.
        stopFlow({}, StopDelayMs);
    }
    return true;
}

bool FunctionImpl::startVoiceFlow(int type)
{
    // A stop still pending from the last release belongs to that run: it is
    // carried out now, so no timer of the old run ends this one.
    finishPendingStop();
    // Run for each start, so a changed language setting takes effect with the next key press. It
    // needs the pending stop finished first, because it detaches the root's next nodes.
    if (!refreshAsrEngine()) {
        QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
        Toast::instance()->show(Toast::Warning,
                                QCoreApplication::translate("TUI", "识别模块创建失败，请检查语言是否设置正确!"),
                                2000);
        return false;
    }
    DeviceContext* device = context();
    const QString key = device->settings ? device->settings->key : QString();
    const QString name = key + QDateTime::currentDateTime().toString(QStringLiteral("-yyyy-MM-dd_hh_mm_ss"));
    AppHelper::instance()->openRawDataFile(AppHelper::RawDataSbc, name);
    AppHelper::instance()->openRawDataFile(AppHelper::RawDataPcm, name);

    m_asrNode->clearNext();
    if (type == ActionType_VoiceSearch) {
        m_asrNode->addNext(m_searchNode);
        // The handler that gets the recognised text is also the one told about the record status,
        // so node and status target are switched together.
        m_recordCallback->setRecordStatus(m_searchImp);
    } else {
        m_asrNode->addNext(m_typingNode);
        m_typeImp->tipDialog()->setFunctionType(type);
        m_typeImp->translateMode = type == ActionType_TranslationTyping;
        m_recordCallback->setRecordStatus(m_typeImp);
    }
    // The test file wins over the device, and the device's raw voice data wins over the audio
    // input. A device without identification uses the audio input.
    if (Configurations::instance().audioFileTest)
        m_recordDevice->setRecordDevice(RecordDeviceAdapter::FileDataType);
    else if (device->identification && device->identification->rawdata)
        m_recordDevice->setRecordDevice(RecordDeviceAdapter::RawDataType);
    else
        m_recordDevice->setRecordDevice(RecordDeviceAdapter::AudioType);
    QLOG_DEBUG() << "HM_Typing： m_pWorkFlow->start():" + functionTypeName(1000, type) + ", flags -  " +
                        QString::number(device->actionFlags);
    // Set before the start, since sharesRecordRootWithRunning names the running flow by it. The
    // root starts last, when engine, next node, status target and source are all in place.
    m_flowType = type;
    m_pWorkFlow->start();
    return true;
}

bool FunctionImpl::refreshAsrEngine()
{
    DeviceContext* device = context();
    // Detached before anything can fail, so after a false return the root does not lead to the
    // previous speech node.
    m_pWorkFlow->clearNext();
    const QString lang = device && device->settings ? device->settings->asr_languageAndAccent : QString();
    QLOG_DEBUG() << "refreshAsrEngine: " + lang;
    Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::ASR, lang);
    if (!setting) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        return false;
    }
    // Released with deleteLater once its speech node lets it go.
    m_engine.reset();
    // An empty factory converts to false, which selects the regular engine.
    IAsrEngine* engine = engineFactory() ? engineFactory()(setting, device)
                                         : AsrEngineHelper::createEngine(setting, device);
    if (!engine)
        return false;
    // The deleter posts the deletion to the event loop, so an engine dropped inside one of its own
    // callbacks is not destroyed under that call.
    m_engine = QSharedPointer<IAsrEngine>(engine, &QObject::deleteLater);
    m_engine->setContext(device);
    m_asrNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                     QSharedPointer<AsrHandler>::create(m_engine));
    // The adapter passes results to the speech node, so the node has to exist before the callback
    // is set.
    m_engine->setCallback(new AsrCallbackAdapter(device, m_asrNode));
    m_pWorkFlow->addNext(m_asrNode);
    QLOG_DEBUG() << "refreshAsrEngine: " + lang + " is setuped.";
    return true;
}

void FunctionImpl::stopFlow(std::function<void()> done, int delayMs)
{
    if (!m_pWorkFlow || m_pWorkFlow->runState() != WorkNode::Started)
        return;
    // Silence stops and a key release can ask again while the stop waits:
    // one stop, one completion.
    if (m_stopTimer.isActive())
        return;
    // With the usual 500 ms, the root stops at 500 and done runs at 1000. stopAll passes 10, which
    // gives 10 and 20.
    m_stopDone = std::move(done);
    m_stopTimer.start(delayMs);
}

void FunctionImpl::stopStep()
{
    QLOG_DEBUG() << QStringLiteral("[Debug]") + QStringLiteral(" 流程关闭, m_pWorkFlow->stop()");
    m_pWorkFlow->stop();
    m_recordCallback->setRecordStatus(nullptr);
    // A timer keeps its interval after firing or being stopped, so the second wait equals the
    // first, also when finishPendingStop calls this early.
    m_completeTimer.start(m_stopTimer.interval());
}

void FunctionImpl::completeStep()
{
    // Emptied before the call, so done runs once and may itself request another stop without its
    // new completion being overwritten.
    std::function<void()> done = std::exchange(m_stopDone, {});
    if (done)
        done();
    DeviceContext* device = context();
    // After a recognition recording the dump files stay open here; onRecordDone closes them once
    // the recording is saved.
    if (!device || device->actionType != ActionType_AsrRecording)
        AppHelper::instance()->closeRawDataFiles();
}

void FunctionImpl::finishPendingStop()
{
    // stopStep starts the complete timer, so the second check finds it active and both steps run
    // in this one call. Swapping the checks would leave the completion pending.
    if (m_stopTimer.isActive()) {
        m_stopTimer.stop();
        stopStep();
    }
    if (m_completeTimer.isActive()) {
        m_completeTimer.stop();
        completeStep();
    }
}

void FunctionImpl::stopAll(std::function<void()> done)
{
    // One done: the recording's when one runs, else the flow's.
    if (stopRecorder(done))
        done = {};
    // Done is empty here if the recorder took it, so it cannot run twice.
    stopFlow(std::move(done), 10);
    if (m_subtitle)
        m_subtitle->hide();
    if (m_volume)
        m_volume->hide();
    if (m_fullScreen) {
        m_fullScreen->stopFunction();
        m_fullScreen->hide();
    }
}

void FunctionImpl::release()
{
    if (m_released)
        return;
    stopAll();
    // stopAll only schedules the flow's stop. It is carried out now, while the context is still
    // set, instead of firing on a dispatcher detached from its device.
    finishPendingStop();
    m_released = true;
    setContext(nullptr);
    deleteLater();
}

// --- Statistics -----------------------------------------------------------------------

void FunctionImpl::collectStatistics(int type, int flags)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (flags & FunctionFlag_On)
        startTimes[type] = now;
    // An off request counts only if an on request of the same type was recorded earlier.
    if (!(flags & FunctionFlag_Off) || !startTimes.contains(type))
        return;
    const QDateTime start = startTimes.value(type);
    const bool speech = isVoiceFlowType(type) || type == ActionType_AsrRecording;
    if (speech && start.isValid()) {
        // Whole seconds from the on to the off request, without the stop delay: 7.9 s is sent as
        // 7, and under one second gives 0, so no usage is sent. The function event below is sent
        // either way.
        const qint64 seconds = start.secsTo(now);
        // A start that failed before any engine was made used no service.
        if (seconds > 0 && m_engine)
            StatUtil::sendUsageEvent(QStringLiteral("asr"), engineTypeName(m_engine->engineType()).toLower(),
                                     int(seconds), QStringLiteral("second"), context());
    }
    StatUtil::sendFunctionEvent(type, start, now, context());
}
