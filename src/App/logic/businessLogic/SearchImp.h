#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/record/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <mutex>

class KeywordVO;
class TypingMicDialog;

// The output handler of voice search (16): collects the final text while the
// key is held and, for each final result that arrives once the flow has
// stopped, opens what was named: the first matching user command word, else
// the first automatic one, else a web search for the text.
//
// messageHandle runs in the engine's result thread; the search itself (tip
// window, processes, browser) in the main thread.
class SearchImp : public IWorkHandle, public IRecordStatus, public ContextContainer
{
public:
    static constexpr int TipHideDelayMs = 2000;

    SearchImp();
    ~SearchImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override;
    void recordVolume(int db) override;

    // True when something was opened from a command word.
    bool search(QString text);
    bool openByKeyword(QString text, const QVector<KeywordVO>& list);
    bool startProgram(QString path);
    bool openPath(QString path);
    bool openUrl(QString url);

    TypingMicDialog* tipDialog() const { return m_pDialog; }
    QString searchText() const;

    // Between startHandle and stopHandle; read in the result thread.
    std::atomic<bool> listening{false};

private:
    // Opens the content of a matched command word by its type.
    void openKeyword(const KeywordVO& word);

    TypingMicDialog* m_pDialog = nullptr;
    // Appended in the result thread, emptied at the start in the main thread.
    mutable std::mutex m_textMutex;
    QString m_strSearchText;
};
