#pragma once

#include "logic/businessLogic/record/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class DeviceContext;
class QNetworkAccessManager;
class TypingMicDialog;
class TypingTransDialog;

// The output handler of voice typing (7) and translation typing (8): turns
// recognition results into text for the focused application through the
// main window's typing slots, keeps the voice tip up to date, translates
// final sentences in translation typing, and for models 22 and 40 in
// whole-text mode hands the whole text to a local program instead.
//
// messageHandle runs in the engine's result thread; everything else, the
// windows, the translation requests and the network objects, in the main
// thread (work from another thread is queued there).
class TypeImp : public QObject, public IWorkHandle, public IRecordStatus
{
    Q_OBJECT

public:
    static constexpr int FollowUpDelayMs = 800;

    explicit TypeImp(DeviceContext* context);
    ~TypeImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;
    void recordVolume(int db) override;

    TypingMicDialog* tipDialog() const { return m_pDialog; }
    // All final text of the current flow.
    QString allText() const;

    // Set by the dispatcher before each start: translation typing.
    std::atomic<bool> translateMode{false};
    // Partial results only go to the tip; final sentences are typed.
    std::atomic<bool> tipMode{true};
    // Partial results are dropped ("CustomJs" key actions).
    std::atomic<bool> partialsSuppressed{false};
    TypingTransDialog* transDialog = nullptr;

signals:
    // Declared for the main window's paste path; this handler types only.
    void clipboard(QString text);
    void vkPasteSignal();
    // newChar replaces oldChar (the text typed before for the same sentence);
    // curWholeText is the whole text so far; isFinish the result's end mark or -1.
    void typingSignal(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText,
                      int isFinish);
    void typingSignal(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText);
    void typingEnterSignal(DeviceContext* context);

public slots:
    // Text the user sends from the typing-translation window.
    void receiveText(QString text);

private:
    void applyActionMark();
    void handleTranslation(const QString& finishText);
    void typeTranslation(const QString& text);
    void finishWholeText();
    void postWholeText(const QString& text);
    void sendWholeTextDatagram(const QString& text);
    void queueTipText(const QString& text);

    // The texts are written in the result thread and read in the main
    // thread (typing-translation window, whole text, the next start).
    mutable std::mutex m_textMutex;
    // The text typed for the sentence not yet final: the "old" text of the
    // next result. The two always hold the same.
    QString lastPartial;
    QString currentPartial;
    QString m_allText;
    TypingMicDialog* m_pDialog = nullptr;
    DeviceContext* m_context = nullptr;
    QNetworkAccessManager* m_network = nullptr;
};
