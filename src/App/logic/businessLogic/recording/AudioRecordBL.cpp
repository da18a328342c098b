/*
 * Runs a recording from the device microphone through recognition to translated subtitles. Once
 * attached, each block is measured and, if loud enough, sent to the speech engine; results come
 * back through the event loop and go out as text, and finished sentences go on to Baidu for
 * translation. start replaces the record and the engine and clears the collected translations, so
 * what they held belongs to one recording. The engine may be missing, and the recording then goes
 * on without recognition.
 */
#include "logic/businessLogic/recording/AudioRecordBL.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/record/IAudioDevice.h"
#include "logic/client/BaiduClient.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <QDateTime>
#include <QPointer>

void AudioRecordBL::EngineDeleter::operator()(IAsrEngine* engine) const
{
    // Its socket may still be delivering into this turn of the event loop.
    engine->deleteLater();
}

AudioRecordBL::AudioRecordBL()
{
    // A queued connection can carry AsrResult only if the type is registered, so this comes before
    // an engine is connected.
    qRegisterMetaType<AsrResult>();
    qRegisterMetaType<AudioRecordVO*>("AudioRecordVO*");
}

AudioRecordBL::~AudioRecordBL() = default;

void AudioRecordBL::attach()
{
    if (m_attached)
        return;
    IAudioDevice* device = context() ? context()->audioDevice : nullptr;
    if (!device) {
        QLOG_WARN() << "设备上下文为空，或者上下文中audioDevice为空";
        return;
    }
    device->init();
    m_dataConnection = connect(device, &IAudioDevice::handleData, this, &AudioRecordBL::audioSource_handleData);
    // Set only after a device was found, so an attach that came too early can be repeated.
    m_attached = true;
    connectEngine();
}

void AudioRecordBL::detach()
{
    disconnect(m_dataConnection);
    // Disconnecting also makes the handle test false, which lets connectEngine connect the same
    // engine again after the next attach.
    disconnect(m_resultConnection);
    m_attached = false;
}

void AudioRecordBL::connectEngine()
{
    // Called from attach and from makeEngine, so whichever comes second makes the connection. The
    // test of the handle prevents a second connection, which would deliver each result twice.
    if (!m_attached || !m_engine || m_resultConnection)
        return;
    // Queued: a result delivered from an engine's own thread crosses by value.
    m_resultConnection = connect(m_engine.get(), &IAsrEngine::handleResult, this,
                                 &AudioRecordBL::asrModule_result, Qt::QueuedConnection);
}

void AudioRecordBL::makeEngine()
{
    // The old engine outlives its reset until the event loop deletes it, so it is cut off first
    // and cannot send new results into the next recording.
    disconnect(m_resultConnection);
    m_engine.reset();
    DeviceContext* device = context();
    const QString lang = device && device->settings ? device->settings->asr_languageAndAccent : QString();
    Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::ASR, lang);
    // An unknown language gives no setting and therefore no engine; m_engine then stays null,
    // which its users test for.
    IAsrEngine* engine = setting ? AsrEngineHelper::createEngine(setting, device) : nullptr;
    if (!engine) {
        QLOG_WARN().noquote() << "录音识别模块创建失败, 不识别: " + lang;
        return;
    }
    m_engine.reset(engine);
    m_engine->setContext(device);
    connectEngine();
}

QString AudioRecordBL::titleWord() const
{
    return m_subtitle ? LangHelper::getUIString(QStringLiteral("zm"), QStringLiteral("字幕"))
                      : LangHelper::getUIString(QStringLiteral("ly"), QStringLiteral("录音"));
}

QString AudioRecordBL::content()
{
    return m_engine ? m_engine->getContent() : QString();
}

void AudioRecordBL::start(QString pcmName, bool recognise, bool translate, bool subtitle)
{
    try {
        IAudioDevice* device = context() ? context()->audioDevice : nullptr;
        if (!device) {
            QLOG_WARN() << "设备上下文为空，或者上下文中audioDevice为空";
            Toast::instance()->show(
                Toast::Error,
                LangHelper::getUIString(QStringLiteral("mysbhz"), QStringLiteral("没有设备或者设备没有准备好!")),
                2000);
            return;
        }
        // Frees the previous record, so pointers to it handed out by earlier signals end here.
        m_record.reset();
        m_recognise = recognise;
        m_translate = translate;

        // The engine of the last recording would lend this one its content.
        if (recognise)
            makeEngine();
        else
            m_engine.reset();
        if (m_engine) {
            m_engine->clean();
            m_engine->start();
        }
        m_transcript.clear();
        m_translation.clear();

        const QDateTime now = QDateTime::currentDateTime();
        m_record = std::make_unique<AudioRecordVO>();
        m_record->recordTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        UserVO* user = LoginBL::instance()->getUser();
        // A recording made without a logged-in user carries the id 0.
        m_record->userid = user ? user->id : 0;

        // Must be set before the title is built, because titleWord chooses between the subtitle
        // and the recording word by it. The title is that word, a space and fourteen digits of
        // date and time.
        m_subtitle = subtitle;
        m_record->recordTitle =
            QStringLiteral("%1 %2").arg(titleWord(), now.toString(QStringLiteral("yyyyMMddhhmmss")));

        m_pcmName = pcmName;
        device->startRecord(pcmName);
        // Raised only after the device call has returned, so an exception on the way here does not
        // mark the recording as running.
        m_running = true;
        emit startRecord(m_record.get());
    } catch (...) {
        QLOG_FATAL() << "录音或者字幕开始时出现异常!";
    }
}

void AudioRecordBL::audioSource_handleData(const char* data, qlonglong len)
{
    const int db = MediaHelper::calcDecibel(data, static_cast<unsigned int>(len));
    // Quiet blocks never reach the engine.
    if (m_recognise && db > 5 && m_engine)
        m_engine->sendData(QByteArray(data, static_cast<int>(len)));
    // Emitted for quiet blocks too, so a level display keeps moving during silence.
    emit recording(m_record.get(), db);
}

void AudioRecordBL::asrModule_result(AsrResult result)
{
    try {
        // Interim results are shown as well; only the translation below waits for a finished
        // sentence.
        if (!result.text.isEmpty())
            emit text(AppHelper::trimLeadingPunctuation(result.text));
        if (!m_translate)
            return;
        QLOG_DEBUG() << "[Translate] check # result.isCorrectFinish :" << result.isCorrectFinish
                     << ", finishText:" << result.finishText;
        if (!result.isCorrectFinish || result.finishText.isEmpty())
            return;
        QLOG_DEBUG().noquote() << "[Translate] from:" + result.finishText +
                                      ", isFinish:" + QString::number(result.isFinish);
        // Read anew for each sentence, so a changed language applies from the next one.
        const QString from = settingValue(QStringLiteral("subtitle_identifyLanguage")).toString();
        const QString to = settingValue(QStringLiteral("subtitle_transLanguage")).toString();
        // The reply may come after this object is gone; the guarded pointer then turns null and
        // the reply is ignored.
        QPointer<AudioRecordBL> self(this);
        const int isFinish = result.isFinish;
        BaiduClient::instance().translateText(result.finishText, from, to,
                                              [self, isFinish](const QString& text, int code, const QString&,
                                                               const QString&) {
                                                  if (self)
                                                      self->onTranslated(text, code, isFinish);
                                              },
                                              context());
    } catch (...) {
        QLOG_FATAL() << "语音识别的结果处理函数(asrModule_result)出现异常!";
    }
}

void AudioRecordBL::onTranslated(const QString& text, int code, int isFinish)
{
    // An error reply carries the error's text: it changes nothing.
    if (code != 0)
        return;
    QLOG_DEBUG().noquote() << "[Translate] to:" + text;
    // 0 adds a piece and waits, 1 adds the last piece, other values replace what was gathered.
    // "Good " with 0 and then "day" with 1 show "Good day" and add " Good day" to the transcript;
    // "Bye" with 2 then adds " Bye".
    switch (isFinish) {
    case 0:
        m_translation += text;
        break;
    case 1:
        m_translation += text;
        m_transcript += QLatin1Char(' ') + m_translation.trimmed();
        break;
    default:
        m_translation = text;
        m_transcript += QLatin1Char(' ') + m_translation;
        break;
    }
    QLOG_DEBUG().noquote() << "[Translate] show:" + m_translation;
    emit translatedText(AppHelper::trimLeadingPunctuation(m_translation));
    // Cleared only after the line was emitted; a piece with 0 stays, so the next one continues it.
    if (isFinish != 0)
        m_translation.clear();
}

void AudioRecordBL::audioSource_stateChanged(QString source, QString message, QVariant data)
{
    // State changes are only logged and do not affect the recording.
    QLOG_DEBUG() << "声源状态变化: " << source << message << data;
}
