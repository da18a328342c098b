#pragma once

#include "AsrResult.h"
#include "device/ContextContainer.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class AudioRecordVO;
class IAsrEngine;

// Recording with live subtitles (action type 0): records the device
// microphone into its PCM cache file, can recognise the speech live for the
// subtitle lines and translate every finished sentence, and at the end turns
// the cache into a WAV file, uploads it and submits the recording's record to
// the backend. The dispatcher makes one per device, binds the context,
// attaches it and starts and stops it on the key's requests.
//
// A fresh speech engine for the device's recognition language is made at
// each start that recognises; its results arrive queued.
//
// Main thread only.
class AudioRecordBL : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    using Done = std::function<void(QString)>;

    AudioRecordBL();
    ~AudioRecordBL() override;

    // Opens the device microphone and connects its blocks (and the engine's
    // results) here; again before detach, nothing.
    void attach();
    void detach();
    // pcmName: the cache file's name; the three switches of this recording.
    void start(QString pcmName, bool recognise, bool translate, bool subtitle);
    // Ends the running recording and saves it (WAV, upload, submit). With
    // done, the login is not tested, stopRecord and SaveRecord_Doing are not
    // emitted, and done hears the outcome. Without a running recording it
    // only reports that there is nothing to end.
    void stop(Done done);

    bool isSubtitle() const { return m_subtitle; }
    bool isRecording() const { return m_running; }
    QString content();
    // The record of the current or last recording; null before the first start.
    AudioRecordVO* record() const { return m_record.get(); }
    IAsrEngine* engine() const { return m_engine.get(); }
    QString translationTranscript() const { return m_transcript; }

signals:
    void startRecord(AudioRecordVO* record);
    void recording(AudioRecordVO* record, int db);
    void stopRecord(AudioRecordVO* record);
    void text(QString text);
    void translatedText(QString text);
    void SaveRecord_Start(AudioRecordVO* record);
    void SaveRecord_Doing(AudioRecordVO* record, QString msg);
    // code 0 success (msg empty), 1 failure (msg the reason).
    void SaveRecord_Finish(AudioRecordVO* record, int code, QString msg);

public slots:
    void audioSource_handleData(const char* data, qlonglong len);
    void asrModule_result(AsrResult result);
    void audioSource_stateChanged(QString source, QString message, QVariant data);

private:
    struct EngineDeleter
    {
        void operator()(IAsrEngine* engine) const;
    };

    QString titleWord() const;
    void makeEngine();
    void connectEngine();
    void onTranslated(const QString& text, int code, int isFinish);
    // The end steps after the microphone and the engine stopped; upload
    // false keeps the WAV file and goes no further.
    void save(const Done& done, bool upload);
    void submit(const Done& done);
    void fail(const Done& done, const QString& text);

    std::unique_ptr<IAsrEngine, EngineDeleter> m_engine;
    QString m_transcript;
    QString m_translation;
    QString m_pcmName;
    std::unique_ptr<AudioRecordVO> m_record;
    bool m_recognise = true;
    bool m_translate = true;
    bool m_subtitle = true;
    bool m_running = false;
    bool m_attached = false;
    QMetaObject::Connection m_dataConnection;
    QMetaObject::Connection m_resultConnection;
};
