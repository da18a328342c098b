// The dispatcher's cases that record, subtitle or hand over: recording with
// live subtitles (type 0), the recognition recording (type 1), selected-text
// translation (type 10) and the meeting assistant (type 22).
#include "logic/businessLogic/FunctionImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "config/UiNames.h"
#include "form/WebMainWindow.h"
#include "form/dialog/RecordVolumeDialog.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "form/floating/SubtitleWidget.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/meeting/SpeakerFuncImpl.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/recording/AudioRecordBL.h"
#include "logic/businessLogic/recording/RecordImp.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/TrContexts.h"

#include <QCoreApplication>
#include <QScreen>

namespace {

void infoToast(const QString& text)
{
    Toast::instance()->show(Toast::Info, text, 2000);
}

// A stored user counts as signed in: nothing logs in the first-version login
// during a run, but its user file survives from an earlier one.
bool isSignedIn()
{
    ILoginBL* login = LoginBL::instance();
    login->getUser();
    return login->isLogin();
}

} // namespace

// --- Construction ---------------------------------------------------------------------

void FunctionImpl::makeRecordingWindows(QWidget* mainWindow)
{
    m_recorder = new AudioRecordBL;
    m_volume = new RecordVolumeDialog(mainWindow);
    // Its bottom-right corner on that of the available area under the cursor.
    if (QScreen* screen = AppHelper::screenAt()) {
        const QRect area = screen->availableGeometry();
        m_volume->move(area.right() - m_volume->width() + 1, area.bottom() - m_volume->height() + 1);
    }
    m_subtitle = new SubtitleWidget(nullptr);
    connect(m_recorder, &AudioRecordBL::text, this, &FunctionImpl::subtitle_showText);
    connect(m_recorder, &AudioRecordBL::translatedText, this, &FunctionImpl::subtitle_showTranslatedText);
}

void FunctionImpl::makeRecordHandler(DeviceContext* context)
{
    m_recordImp = QSharedPointer<RecordImp>::create();
    m_recordImp->setContext(context);
    m_recordImp->recordDone = [this](const QString& message, const QString& text) { onRecordDone(message, text); };
    // The handler's results come from the engine's thread.
    connect(m_recordImp.data(), SIGNAL(text(QString)), this, SLOT(subtitle_showText(QString)), Qt::QueuedConnection);
    connect(m_recordImp.data(), SIGNAL(translatedText(QString)), this, SLOT(subtitle_showTranslatedText(QString)),
            Qt::QueuedConnection);
    connect(m_recordImp.data(), SIGNAL(recordingVol(int)), m_volume, SLOT(recordingVol(int)));
    m_recordNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node VoiceSearch"), m_recordImp);
    // The speech node does not exist yet: the meeting makes its own.
    m_speaker = new SpeakerFuncImpl(m_pWorkFlow, m_asrNode);
    m_speaker->setContext(context);
}

RecordVolumeDialog* FunctionImpl::volumeWindow() const
{
    return m_volume.data();
}

void FunctionImpl::subtitle_showText(QString text)
{
    m_subtitle->showText(text);
}

void FunctionImpl::subtitle_showTranslatedText(QString text)
{
    m_subtitle->showTranslatedText(text);
}

void FunctionImpl::openRawDataFiles()
{
    DeviceContext* device = context();
    const QString key = device && device->settings ? device->settings->key : QString();
    const QString name = key + QDateTime::currentDateTime().toString(QStringLiteral("-yyyy-MM-dd_hh_mm_ss"));
    AppHelper::instance()->openRawDataFile(AppHelper::RawDataSbc, name);
    AppHelper::instance()->openRawDataFile(AppHelper::RawDataPcm, name);
}

void FunctionImpl::selectRecordSource(bool testFiles)
{
    DeviceContext* device = context();
    if (testFiles && Configurations::instance().audioFileTest)
        m_recordDevice->setRecordDevice(RecordDeviceAdapter::FileDataType);
    else if (device && device->identification && device->identification->rawdata)
        m_recordDevice->setRecordDevice(RecordDeviceAdapter::RawDataType);
    else
        m_recordDevice->setRecordDevice(RecordDeviceAdapter::AudioType);
}

void FunctionImpl::showSubtitleWindow()
{
    m_subtitle->showText(QString());
    m_subtitle->showTranslatedText(QString());
    m_subtitle->resetPosition();
    m_subtitle->show();
    m_subtitle->applySettings();
}

void FunctionImpl::hideRecordingWindows()
{
    if (m_subtitle->isVisible()) {
        m_subtitle->showText(QString());
        m_subtitle->showTranslatedText(QString());
        m_subtitle->hide();
    }
    if (m_volume && m_volume->isVisible())
        m_volume->hide();
}

// --- Type 0: recording and live subtitles ---------------------------------------------

void FunctionImpl::runRecording(int flags)
{
    m_recorder->attach();
    const QString name = TNotify::tr("录音");
    if (!isSignedIn()) {
        // A recording that runs still ends: only its upload and record are
        // left out (the recorder checks the login again).
        if ((flags & FunctionFlag_Off) && !(flags & FunctionFlag_On) && m_recorder->isRecording())
            stopRecording();
        infoToast(TNotify::tr("%1 功能请先登录!").arg(name));
        return;
    }
    if (flags & FunctionFlag_On) {
        infoToast(TNotify::tr("%1开始!").arg(name));
        m_recorder->start(QStringLiteral("temp"), flags & FunctionFlag_Recognize, flags & FunctionFlag_Translate,
                          flags & FunctionFlag_Subtitle);
        if (flags & FunctionFlag_Subtitle)
            showSubtitleWindow();
        if ((flags & FunctionFlag_VolumeWindow) && m_volume) {
            m_volume->show();
            connect(m_recorder, &AudioRecordBL::recording, m_volume, &RecordVolumeDialog::recording,
                    Qt::UniqueConnection);
        }
    } else if (flags & FunctionFlag_Off) {
        stopRecording();
        const QString ended = m_recorder->isSubtitle() ? TNotify::tr("字幕") : TNotify::tr("录音");
        infoToast(TNotify::tr("%1结束!").arg(ended));
    }
}

void FunctionImpl::stopRecording()
{
    m_recorder->stop({});
    disconnect(m_recorder, &AudioRecordBL::recording, m_volume, &RecordVolumeDialog::recording);
    hideRecordingWindows();
}

bool FunctionImpl::stopRecorder(const std::function<void()>& done)
{
    // Only a recording that runs: a saved one would be converted and
    // uploaded again at every removal.
    if (!m_recorder || !m_recorder->isRecording())
        return false;
    disconnect(m_recorder, &AudioRecordBL::text, this, &FunctionImpl::subtitle_showText);
    disconnect(m_recorder, &AudioRecordBL::translatedText, this, &FunctionImpl::subtitle_showTranslatedText);
    disconnect(m_recorder, &AudioRecordBL::recording, m_volume, &RecordVolumeDialog::recording);
    m_recorder->detach();
    AudioRecordBL::Done saved;
    if (done)
        saved = [done](QString) { done(); };
    m_recorder->stop(saved);
    return true;
}

// --- Type 1: the recognition recording ------------------------------------------------

bool FunctionImpl::runAsrRecording(int flags)
{
    if (flags & FunctionFlag_On)
        return startAsrRecording(flags);
    if (flags & FunctionFlag_Off) {
        QLOG_DEBUG() << QStringLiteral("[Debug]") + QStringLiteral("接受到关闭消息!");
        if (isStopPending())
            return false;
        // The root runs the meeting, not a recording: nothing to stop.
        if (m_speaker->isRunning())
            return true;
        infoToast(LangHelper::getUIString(QStringLiteral("i18n_record_end"), QStringLiteral("录音结束!")));
        // The dumps stay open until the recording is saved (onRecordDone).
        stopFlow([this] { hideRecordingWindows(); }, StopDelayMs);
    }
    return true;
}

bool FunctionImpl::startAsrRecording(int flags)
{
    finishPendingStop();
    openRawDataFiles();
    selectRecordSource(false);
    if (!refreshAsrEngine()) {
        QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
        Toast::instance()->show(Toast::Warning,
                                QCoreApplication::translate("TUI", "识别模块创建失败，请检查语言是否设置正确!"),
                                2000);
        return false;
    }
    m_asrNode->clearNext();
    m_asrNode->addNext(m_recordNode);
    m_recordCallback->setRecordStatus(m_recordImp);
    const bool volumeUi = flags & FunctionFlag_VolumeWindow;
    QLOG_DEBUG() << "HM_Typing： m_pWorkFlow->start():" + functionTypeName(1000, ActionType_AsrRecording) +
                        ", flags -  " + QString::number(flags) + "volumeUI: " + (volumeUi ? "true" : "false");
    m_flowType = ActionType_AsrRecording;
    m_pWorkFlow->start();
    if (flags & FunctionFlag_Subtitle)
        showSubtitleWindow();
    if (volumeUi && m_volume)
        m_volume->show();
    return true;
}

void FunctionImpl::onRecordDone(QString message, QString)
{
    infoToast(message);
    AppHelper::instance()->closeRawDataFiles();
    if (auto* window = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWidget()))
        window->updateSoundRecording();
}

// --- Type 10: selected-text translation -----------------------------------------------

void FunctionImpl::runSelectionTranslation(int flags)
{
    if (flags & FunctionFlag_On)
        GetwordTranslateImpl::instance()->start(context());
    else
        GetwordTranslateImpl::instance()->stop();
}

// --- Type 22: the meeting assistant ---------------------------------------------------

void FunctionImpl::runChat(int flags)
{
    if (flags & FunctionFlag_On) {
        // A voice flow that was let go but not yet stopped shares the record
        // root: its stop is carried out now, not in the middle of the meeting.
        if (!m_speaker->isRunning())
            finishPendingStop();
        openRawDataFiles();
        selectRecordSource(false);
        m_speaker->invokeFunction(ActionType_Chat, QuilletFunctionFlags(flags), QStringLiteral("Start Chat"));
    } else if (flags & FunctionFlag_Off) {
        QLOG_DEBUG() << QStringLiteral("[Debug]") + QStringLiteral("接受到关闭消息!");
        m_speaker->invokeFunction(ActionType_Chat, QuilletFunctionFlags(FunctionFlag_Off), QStringLiteral("Stop Chat"));
    }
}
