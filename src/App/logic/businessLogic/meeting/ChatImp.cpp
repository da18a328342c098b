#include "logic/businessLogic/meeting/ChatImp.h"

#include "QsLog.h"
#include "LangHelper.h"
#include "ThreadSync.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TypingMicDialog.h"
#include "logic/client/BaiduClient.h"
#include "logic/businessLogic/workflow/WorkMessage.h"
#include "util/AppHelper.h"

#include "AsrResult.h"

#include <QDateTime>
#include <QPointer>

#include <utility>

namespace {
// Handed over by the speech threads.
const bool chatTypesRegistered = [] {
    ThreadSync::registerMetaType<ChatInfo>("ChatInfo");
    ThreadSync::registerMetaType<QVector<ChatInfo>>("QVector<ChatInfo>");
    return true;
}();
} // namespace

ChatImp::ChatImp(QString role) : m_role(std::move(role))
{
    m_tip = new TypingMicDialog(7, true);
}

ChatImp::~ChatImp()
{
    delete m_tip;
}

bool ChatImp::startHandle()
{
    m_tip->setTitle(LangHelper::getUIString(QStringLiteral("i18n_start_record"), QStringLiteral("开始录音")));
    m_tip->showTip();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active = true;
    m_strChatText.clear();
    m_sentence.clear();
    m_chats.clear();
    ++m_meeting;
    return true;
}

bool ChatImp::stopHandle()
{
    m_tip->hideTip();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active = false;
    return true;
}

bool ChatImp::isActive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

void ChatImp::recordVolume(int db)
{
    m_tip->setVolume(db / 5);
    emit recordingVol(db);
}

QVector<ChatInfo> ChatImp::chatInfos() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chats;
}

QSharedPointer<WorkMessage> ChatImp::messageHandle(QSharedPointer<WorkMessage> message)
{
    if (!message || !message->isType(NodeType_Asr) || !message->payload)
        return {};
    const AsrResult& result = *static_cast<AsrResult*>(message->payload);
    QLOG_DEBUG().noquote() << "[Workflow][ChatImp::messageHandle] voice : " + result.text + "," + result.finishText;
    emit text(AppHelper::trimLeadingPunctuation(result.text));

    if (result.isCorrectFinish && !result.finishText.isEmpty()) {
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        const QString sentence = AppHelper::trimLeadingPunctuation(result.finishText);
        int meeting = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_strChatText += result.finishText;
            m_sentenceTime = time;
            m_sentence = sentence;
            meeting = m_meeting;
        }
        const BaseSetting* settings = message->context ? message->context->settings : nullptr;
        if (!settings || settings->double_subtitle_ui_trans_disable) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_chats.append(ChatInfo{m_role, time, sentence, QString()});
        } else {
            // Each translation is filed with its own sentence and time, even
            // when several are on their way.
            QPointer<ChatImp> self(this);
            BaiduClient::instance().translateText(
                result.finishText, settings->translation_fromLanguage, settings->translation_toLanguage,
                [self, sentence, time, meeting](const QString& text, int code, const QString& from, const QString& to) {
                    if (!self)
                        return;
                    {
                        std::lock_guard<std::mutex> lock(self->m_mutex);
                        if (meeting != self->m_meeting)
                            return;
                    }
                    self->addTranslated(sentence, time, text);
                    Q_UNUSED(code) Q_UNUSED(from) Q_UNUSED(to)
                });
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_active)
        QLOG_DEBUG().noquote() << "ChatImp::messageHandle m_strChatText = " + m_strChatText;
    return {};
}

void ChatImp::addTranslated(const QString& sentence, const QString& time, const QString& result)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chats.append(ChatInfo{m_role, time, sentence, result});
    }
    emit translatedText(AppHelper::trimLeadingPunctuation(result));
}

void ChatImp::onTranslated(const QString& result, int code, QString from, QString to)
{
    Q_UNUSED(code) Q_UNUSED(from) Q_UNUSED(to)
    QString sentence;
    QString time;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sentence = m_sentence;
        time = m_sentenceTime;
    }
    addTranslated(sentence, time, result);
}
