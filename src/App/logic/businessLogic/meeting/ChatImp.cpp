/*
 * Collects speech results into a transcript and has finished sentences translated. messageHandle
 * stores a sentence under the lock, then hands the translation to the main thread together with
 * the meeting number and the entry's index; onTranslated uses the two to find the entry again when
 * the answer comes. m_mutex guards the transcript, the active flag and the meeting number, while
 * signals are emitted outside it. startHandle begins a new transcript; stopHandle keeps the
 * current one readable through chatInfos.
 */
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
#include "util/MainThread.h"

#include "AsrResult.h"

#include <QDateTime>
#include <QPointer>

#include <utility>

namespace {
// Handed over by the speech threads.
const bool chatTypesRegistered = [] {
    // A queued signal can carry these types to another thread once they are registered, so a
    // static initializer does it at load time.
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
    m_chats.clear();
    // With the list emptied, an index from the last meeting could point at a new sentence; the
    // number tells them apart. After a step from 2 to 3, an answer marked 2 is dropped.
    ++m_meeting;
    return true;
}

bool ChatImp::stopHandle()
{
    m_tip->hideTip();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A result that arrives after this is still collected, and an outstanding translation still
    // fills its entry, as the meeting number does not change.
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
    // Integer division: 37 gives the dialog 7, while the signal carries 37.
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
    // The cast below rests on this test, since payload itself does not tell its type.
    if (!message || !message->isType(NodeType_Asr) || !message->payload)
        return {};
    const AsrResult& result = *static_cast<AsrResult*>(message->payload);
    QLOG_DEBUG().noquote() << "[Workflow][ChatImp::messageHandle] voice : " + result.text + "," + result.finishText;
    // Unfinished results go out here too; the transcript takes finished ones.
    emit text(AppHelper::trimLeadingPunctuation(result.text));

    if (result.isCorrectFinish && !result.finishText.isEmpty()) {
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        const QString sentence = AppHelper::trimLeadingPunctuation(result.finishText);
        int meeting = 0;
        int entry = 0;
        {
            // The sentence is kept at once; its translation, when one comes,
            // fills in its own entry.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_strChatText += result.finishText;
            meeting = m_meeting;
            // The size before the append is the new entry's index: with three sentences held,
            // entry is 3.
            entry = m_chats.size();
            m_chats.append(ChatInfo{m_role, time, sentence, QString()});
        }
        const BaseSetting* settings = message->context ? message->context->settings : nullptr;
        if (settings && !settings->double_subtitle_ui_trans_disable) {
            // The task gets copies, because it may run after the message and its result are gone.
            const QString text = result.finishText;
            const QString from = settings->translation_fromLanguage;
            const QString to = settings->translation_toLanguage;
            DeviceContext* asking = message->context;
            QPointer<ChatImp> self(this);
            // The translation client answers in the thread that asks, which
            // must run an event loop: the main thread.
            MainThread::run([self, text, from, to, asking, meeting, entry] {
                if (!self)
                    return;
                BaiduClient::instance().translateText(
                    text, from, to,
                    [self, meeting, entry](const QString& translated, int code, const QString&, const QString&) {
                        if (self)
                            self->onTranslated(meeting, entry, translated, code);
                    },
                    asking);
            });
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_active)
        QLOG_DEBUG().noquote() << "ChatImp::messageHandle m_strChatText = " + m_strChatText;
    return {};
}

void ChatImp::onTranslated(int meeting, int entry, const QString& result, int code)
{
    if (code != 0) {
        QLOG_WARN().noquote() << "ChatImp: 翻译失败, 不记录: " + result;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A translation of an earlier meeting does not reach this one.
        if (meeting != m_meeting || entry >= m_chats.size())
            return;
        m_chats[entry].tran = result;
    }
    // Emitted after the lock is released: a directly connected slot may call chatInfos, which
    // locks the same non-recursive mutex.
    emit translatedText(AppHelper::trimLeadingPunctuation(result));
}
