#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <mutex>

class TypingMicDialog;

// One sentence of a meeting's transcript.
struct ChatInfo
{
    QString role; // "Others" or "Me"
    QString time; // when the sentence was finished, "yyyyMMddhhmmss"
    QString text; // the sentence without its leading punctuation mark
    QString tran; // its translation, empty when translation is off
};
Q_DECLARE_METATYPE(ChatInfo)
Q_DECLARE_METATYPE(QVector<ChatInfo>)

// The output handler of one side of the meeting assistant: passes the live
// text on for the subtitle window, collects every finished sentence with its
// time and, unless the device turns it off, its translation. Results arrive
// in the engine's thread; translations are asked and answered in the main
// thread, as is the rest.
class ChatImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT

public:
    explicit ChatImp(QString role);
    ~ChatImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;
    void recordVolume(int db) override;

    QVector<ChatInfo> chatInfos() const;
    QString role() const { return m_role; }
    bool isActive() const;
    TypingMicDialog* tip() const { return m_tip; }

    // The translation of the entry at that place of that meeting's
    // transcript; a failure (code other than 0) leaves its tran empty.
    void onTranslated(int meeting, int entry, const QString& result, int code);

signals:
    void text(QString text);
    void translatedText(QString text);
    void recordingVol(int db);
    void chats(QVector<ChatInfo> list);

private:
    TypingMicDialog* m_tip = nullptr;
    mutable std::mutex m_mutex;
    bool m_active = false;
    QString m_strChatText;
    QVector<ChatInfo> m_chats;
    const QString m_role;
    // Bumped at each start: translations of an earlier meeting are dropped.
    int m_meeting = 0;
};
