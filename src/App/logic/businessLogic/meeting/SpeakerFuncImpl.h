#pragma once

#include "device/ContextContainer.h"
#include "device/QuilletAction.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "orm/http/HttpInterceptor.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <functional>

class AudioRecordVO;
class AudioSpeaker;
class ChatImp;
class DoubleSubtitleWidget;
class IAsrEngine;
class RecordDeviceAdapter;
class RecordVolumeDialog;
class SpeakerCallback;
struct ChatInfo;

// The meeting assistant of one device (function 22): the other party, heard
// through the computer's playback, and the user, heard through the device's
// record source, each run in a flow of their own (source, speech node, chat
// handler), optionally shown in the two-row subtitle window. At the end one
// transcript, a stereo WAV and a meeting record are made. Main thread only.
class SpeakerFuncImpl : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    // The dispatcher's record root and its speech node, shared with it.
    SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, AsynWorkNodePointer pAsrNode);
    ~SpeakerFuncImpl() override;

    // Binds the controller and both of its flows to the device.
    void setContext(DeviceContext* context) override;

    // From the start until the end step has run: the meeting holds the
    // dispatcher's record root, its source and its buffer.
    bool isRunning() const;

    // Seconds of the last mixed WAV.
    int duration = 0;

    // The end step pieces.
    bool writeTranscript(QString& json);
    bool mixToWav(const QByteArray& mic, const QByteArray& loopBack, QString& wavPath);
    void uploadChat(QString content, QString wavPath);
    void finishChat();
    void stopFlow(int delayMs, std::function<void()> done);

    AudioSpeaker* audioSpeaker() const { return m_audioSpeaker; }
    DoubleSubtitleWidget* subtitleWindow() const { return m_subtitle; }
    RecordVolumeDialog* volumeWindow() const;
    QSharedPointer<ChatImp> othersChat() const { return m_othersChat; }
    QSharedPointer<ChatImp> meChat() const { return m_meChat; }
    AsynWorkNodePointer speakerRoot() const { return m_speakerRoot; }

public slots:
    virtual void invokeFunction(QuilletActionType messageType, QuilletFunctionFlags flags, QString msg);
    void setSpeakerStream();
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);
    void btnExit_subtitle_clicked();
    void btnMenu_subtitle_clicked();
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();

signals:
    void chatList(QVector<ChatInfo> list);
    void finished();

private:
    // Runs next once the playback capture has ended (at once if none runs).
    void afterTheCapture(std::function<void()> next);
    bool refreshSpeakerEngine();
    bool refreshRecordEngine();
    // Makes a fresh engine and speech node for the language of the device
    // behind the root; side names the log line.
    bool refreshEngine(const AsynWorkNodePointer& root, QSharedPointer<IAsrEngine>& engine,
                       AsynWorkNodePointer& speechNode, const char* side);
    bool startSpeakerChat();
    bool startRecordChat();
    void connectChat(ChatImp* chat);
    void scroll(int key);
    void hideSubtitles();

    void onRecordDone(QString message, QString);
    void onUploadSucceeded(const HttpRequest::Response& response, const AudioRecordVO& record);
    void onUploadFailed(const HttpRequest::Response& response, int code);

    AudioSpeaker* m_audioSpeaker = nullptr;
    SpeakerCallback* m_speakerCallback = nullptr;
    AsynWorkNodePointer m_speakerRoot;
    AsynWorkNodePointer m_recordRoot;
    AsynWorkNodePointer m_recordAsrNode;
    QSharedPointer<IAsrEngine> m_recordEngine;
    RecordDeviceAdapter* m_recordAdapter = nullptr;
    AsynWorkNodePointer m_speakerAsrNode;
    QSharedPointer<IAsrEngine> m_speakerEngine;
    QSharedPointer<WorkNode> m_speakerChatNode;
    QSharedPointer<WorkNode> m_recordChatNode;
    QSharedPointer<ChatImp> m_othersChat;
    QSharedPointer<ChatImp> m_meChat;
    DoubleSubtitleWidget* m_subtitle = nullptr;
    // A child of the main window, which may go first at exit.
    QPointer<RecordVolumeDialog> m_volume;
    // The stop request was taken; the end step has not run yet.
    bool m_stopping = false;
};
