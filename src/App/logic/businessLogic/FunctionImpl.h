#pragma once

#include "config/language/Languages.h"
#include "device/ContextContainer.h"
#include "device/QuilletAction.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class AsynWorkNode;
class QPixmap;
class QWidget;
class AudioRecordBL;
class FullScreenWidget;
class IAsrEngine;
class IMainWindow;
class RecordCallbackAdapter;
class RecordDeviceAdapter;
class RecordImp;
class RecordVolumeDialog;
class ScreenShotScreen;
class SearchImp;
class SpeakerFuncImpl;
class SubtitleWidget;
class TypeImp;
class WorkNode;

// The function dispatcher of one device, made by the main window for each
// device it adds. Each request of the device logic is recorded in the
// context, refused while another device runs a voice function, carried out
// and counted in the usage statistics.
//
// Voice typing, translation typing and voice search run as a flow: the
// device's audio source (root) -> a speech node with a fresh engine -> the
// typing or search node. The flow stops 500 ms after the key's release and
// completes 500 ms after that, so the last audio and the final results get
// through. The recognition recording runs as such a flow with the record
// node. The presenter effects, the M key, key and shell actions, the AI page
// and the wheel gestures are other cases; recording with live subtitles
// (the recorder), screenshot and selected-text translation and the meeting
// assistant hand over to their own objects.
//
// Main thread only: requests from a listener thread arrive queued.
class FunctionImpl : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    static constexpr int StopDelayMs = 500;

    // Engines for a language setting; tests put a scripted engine in the
    // place of the cloud ones.
    using EngineFactory = std::function<IAsrEngine*(Languages::LanguageSetting* setting, DeviceContext* context)>;

    // Becomes the context's dispatcher; window receives the typing output.
    FunctionImpl(IMainWindow* window, DeviceContext* context, QObject* parent = nullptr);
    ~FunctionImpl() override;

    void setContext(DeviceContext* context) override;

    // A fresh engine and speech node for the device's language under the
    // root; false when the language or its engine is missing.
    bool refreshAsrEngine();
    // Stops the running flow delayMs from now and completes it (done, dump
    // files closed) delayMs later. Nothing, done not called, when no flow runs
    // or its stop is already pending. A voice start carries out a pending
    // stop at once.
    void stopFlow(std::function<void()> done, int delayMs);
    // Stops every running function of the device and hides its windows; done
    // (may be empty) runs once the running recording is saved, else once a
    // running flow completed, not at all when neither ran.
    void stopAll(std::function<void()> done = {});
    // The device goes: everything stops, later requests are refused, and the
    // dispatcher is deleted once the events queued for it are handled.
    void release();
    bool isReleased() const { return m_released; }

    // The translation-quota reply and its failure.
    void onQuotaReply(QString body);
    void onQuotaError(QString message, int code);

    static void setEngineFactoryForTesting(EngineFactory factory);

    QSharedPointer<AsynWorkNode> workFlow() const { return m_pWorkFlow; }
    QSharedPointer<AsynWorkNode> speechNode() const { return m_asrNode; }
    QSharedPointer<IAsrEngine> engine() const { return m_engine; }
    QSharedPointer<TypeImp> typeHandler() const { return m_typeImp; }
    QSharedPointer<SearchImp> searchHandler() const { return m_searchImp; }
    RecordDeviceAdapter* recordDevice() const { return m_recordDevice; }
    FullScreenWidget* effectsOverlay() const { return m_fullScreen; }
    AudioRecordBL* recorder() const { return m_recorder; }
    QSharedPointer<RecordImp> recordHandler() const { return m_recordImp; }
    SubtitleWidget* subtitleWindow() const { return m_subtitle; }
    RecordVolumeDialog* volumeWindow() const;
    ScreenShotScreen* captureWindow() const { return m_screenShot; }
    SpeakerFuncImpl* meetingAssistant() const { return m_speaker; }

    // A saved recognition recording: the message as a toast, the dump files
    // closed, the main window's recording list refreshed.
    void onRecordDone(QString message, QString text);
    // Screenshot translation through the screenshot plug-in, else through the
    // built-in capture window (which replaces the previous one).
    void startScreenshotTranslation(bool usePlugin);
    // Whether the plug-in loads (a failure is logged; the next call tries again).
    static bool hasScreenshotPlugin();
    // The capture window's picture (valid during the call only): action 0
    // (translate) has its text recognised.
    void onCaptureFinished(int action, const QPixmap* image);
    void onCaptureText(const QStringList& words);
    bool isStopPending() const { return m_stopTimer.isActive() || m_completeTimer.isActive(); }

    // The time of the last on request per action type.
    QMap<int, QDateTime> startTimes;

public slots:
    virtual void invokeFunction(QuilletActionType type, QuilletFunctionFlags flags, QString msg);
    // A wheel turn up or down while the left button is held: the device logic
    // resolves it as the synthetic double click of key 113 (up) or 114 (down).
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);

private:
    // The case of each action type; false ends the request before the statistics.
    bool runCase(int type, int flags, const QString& msg);
    // A start that would take the record root from the meeting, or a meeting
    // that would take it from a running flow: logged, and true.
    bool sharesRecordRootWithRunning(int type, int flags) const;
    bool runVoiceFlow(int type, int flags);
    bool startVoiceFlow(int type);
    void queryQuota();
    void collectStatistics(int type, int flags);
    // The presenter, key and shell cases.
    void runEffect(int mode, int flags);
    void runLevel(int flags);
    bool runMKey(int flags, const QString& msg);
    void runKeyAction(int type, int flags);
    void runAiPage(int flags);
    void resolveWheelKey(int key);
    // The recording, capture and meeting cases.
    void makeRecordingWindows(QWidget* mainWindow);
    void makeRecordHandler(DeviceContext* context);
    void runRecording(int flags);
    void stopRecording();
    bool runAsrRecording(int flags);
    bool startAsrRecording(int flags);
    void showSubtitleWindow();
    // Empties and hides the subtitle window and hides the volume window.
    void hideRecordingWindows();
    void runSelectionTranslation(int flags);
    void runChat(int flags);
    // Stops a running recording, which then hears done; false when none runs.
    bool stopRecorder(const std::function<void()>& done);
    // The raw dumps of a run, named after the device and the time.
    void openRawDataFiles();
    // The device's voice frames or the microphone; the test files too when allowed.
    void selectRecordSource(bool testFiles);
    // The two steps of a stop; a new start carries out a pending one at once.
    void stopStep();
    void completeStep();
    void finishPendingStop();

    IMainWindow* m_window = nullptr;
    bool m_released = false;
    RecordDeviceAdapter* m_recordDevice = nullptr;
    QSharedPointer<AsynWorkNode> m_pWorkFlow;
    RecordCallbackAdapter* m_recordCallback = nullptr;
    QSharedPointer<AsynWorkNode> m_asrNode;
    QSharedPointer<IAsrEngine> m_engine;
    QSharedPointer<WorkNode> m_typingNode;
    QSharedPointer<TypeImp> m_typeImp;
    QSharedPointer<WorkNode> m_searchNode;
    QSharedPointer<SearchImp> m_searchImp;
    FullScreenWidget* m_fullScreen = nullptr;
    AudioRecordBL* m_recorder = nullptr;
    QSharedPointer<WorkNode> m_recordNode;
    QSharedPointer<RecordImp> m_recordImp;
    SubtitleWidget* m_subtitle = nullptr;
    // A child of the main window, which may go first at exit.
    QPointer<RecordVolumeDialog> m_volume;
    ScreenShotScreen* m_screenShot = nullptr;
    SpeakerFuncImpl* m_speaker = nullptr;

    // The type of the flow last started on the root.
    int m_flowType = -1;
    QTimer m_stopTimer;
    QTimer m_completeTimer;
    std::function<void()> m_stopDone;
};
