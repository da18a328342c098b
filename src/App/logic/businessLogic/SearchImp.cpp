/*
 * Gathers recognised text between a start and a stop, then turns it into one action on the
 * desktop. messageHandle appends each final result under the mutex; once stopHandle has cleared
 * the listening flag, it also takes the whole collected text, without punctuation, to the main
 * thread. There search tries the two keyword lists in turn and falls back to a browser query. Only
 * the next startHandle empties the text, so a second late result searches again with the longer
 * text.
 */
#include "logic/businessLogic/SearchImp.h"

#include "AsrResult.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "config/HotwordKeywordStore.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TypingMicDialog.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "orm/data/KeywordVO.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MainThread.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace {

// Error log line and statistics error event of one text.
void reportFailure(const QString& text)
{
    QLOG_ERROR() << text;
    LogStat::Helper(4).stream() << text;
}

// "name.exe": exactly two non-empty parts around one dot, the second "exe".
bool isProgram(const QString& content)
{
    // "player.exe" passes, and so does a full path whose only dot is the one before "exe".
    // "player.2.exe" splits into three parts and is opened as a path instead.
    const QStringList parts = content.split(QLatin1Char('.'));
    return parts.size() == 2 && !parts.at(0).isEmpty() &&
           parts.at(1).compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0;
}

} // namespace

SearchImp::SearchImp()
{
    m_pDialog = new TypingMicDialog(16, true, nullptr);
    m_pDialog->hide();
}

SearchImp::~SearchImp()
{
    // The tip timer has the dialog as its context and a queued search checks a guarded pointer to
    // it, so neither runs on after this.
    delete m_pDialog;
}

bool SearchImp::startHandle()
{
    m_pDialog->setTitle(LangHelper::getUIString(QStringLiteral("qsh"), QStringLiteral("请说话")));
    m_pDialog->showTip();
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_strSearchText.clear();
    }
    listening = true;
    return true;
}

QString SearchImp::searchText() const
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_strSearchText;
}

bool SearchImp::stopHandle()
{
    m_pDialog->hideTip();
    listening = false;
    return true;
}

QSharedPointer<WorkMessage> SearchImp::messageHandle(QSharedPointer<WorkMessage> message)
{
    if (!message || !message->isType(NodeType_Asr) || !message->payload)
        return {};
    const AsrResult& result = *static_cast<const AsrResult*>(message->payload);
    QLOG_DEBUG() << "[Workflow][TypeImp::messageHandle] voice search : " + result.text + "," + result.finishText;
    // Partial results are dropped here: a later final result covers the same words, and adding
    // both would double them.
    if (!result.isCorrectFinish)
        return {};
    QString collected;
    {
        // Append and copy share one lock, so the search gets the text exactly as it was after this
        // result.
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_strSearchText += result.finishText;
        collected = m_strSearchText;
    }
    if (listening)
        return {};
    QLOG_DEBUG() << "SearchImp::messageHandle m_strSearchText = " + collected;
    const QString text = AppHelper::removePunctuation(collected);
    // The dialog lives with this handler and in the main thread.
    QPointer<TypingMicDialog> alive(m_pDialog);
    // The dialog pointer stands in for the handler itself: the destructor deletes the dialog, so
    // while the pointer is set, "this" can still be used.
    MainThread::run([this, alive, text] {
        if (alive)
            search(text);
    });
    return {};
}

void SearchImp::recordVolume(int db)
{
    // Integer division: 0 to 4 give 0, and 62 gives 12.
    m_pDialog->setVolume(db / 5);
}

bool SearchImp::search(QString text)
{
    // The tip comes back with what was heard, for two seconds.
    m_pDialog->setTitle(QStringLiteral("%1: %2").arg(
        LangHelper::getUIString(QStringLiteral("i18n_voice_search"), QStringLiteral("语音搜索")), text));
    m_pDialog->showTip();
    QPointer<TypingMicDialog> dialog(m_pDialog);
    QTimer::singleShot(TipHideDelayMs, m_pDialog, [dialog] {
        if (dialog && dialog->isVisible())
            dialog->hideTip();
    });
    QLOG_DEBUG() << "result = " + text;
    // Must come before the keyword lists: every string contains the empty one, so an empty text
    // would open the first keyword.
    if (text.isEmpty())
        return false;
    HotwordKeywordStore* store = HotwordKeywordStore::instance();
    if (openByKeyword(text, store->keywords.items))
        return true;
    if (openByKeyword(text, store->autokeywords.items))
        return true;
    // The spoken text is one query value: "&", "#" or "?" in it must not end
    // or split the search.
    const QString prefix = settingValue(QStringLiteral("search_engine")).toString();
    // The text "a&b" goes out as "a%26b"; the prefix is left as configured, and openUrl adds a
    // scheme if it has none.
    openUrl(prefix + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    return false;
}

bool SearchImp::openByKeyword(QString text, const QVector<KeywordVO>& list)
{
    for (const KeywordVO& word : list) {
        QLOG_DEBUG() << "Compare:" + word.keyword + "," + text;
        // Matches in both directions: the keyword "mail" is found in the spoken "open my mail",
        // and a spoken "mail" is found in the keyword "open mail". The first hit in list order
        // wins, even if a later keyword fits better.
        if (text.contains(word.keyword.trimmed(), Qt::CaseInsensitive) ||
            word.keyword.contains(text, Qt::CaseInsensitive)) {
            QLOG_DEBUG() << "Open :" + word.content;
            // Whether the opening worked is not looked at: a failed start is logged, but still
            // counts as a match, so no web search follows.
            openKeyword(word);
            return true;
        }
    }
    return false;
}

void SearchImp::openKeyword(const KeywordVO& word)
{
    switch (word.keywordType) {
    case 0:
    case 3:
        // For these two types the content decides: a program name is started, and other content is
        // opened as a local path.
        if (isProgram(word.content))
            startProgram(word.content);
        else
            openPath(word.content);
        break;
    case 1:
        openPath(word.content);
        break;
    case 2:
        openUrl(word.content);
        break;
    default:
        break;
    }
}

bool SearchImp::startProgram(QString path)
{
    // The program alone, no shell and no arguments.
    const bool started = QProcess::startDetached(path, QStringList());
    if (!started)
        reportFailure(QStringLiteral("程序启动失败 ") + path);
    return started;
}

bool SearchImp::openPath(QString path)
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::toNativeSeparators(path)));
    if (!opened)
        reportFailure(QStringLiteral("目录打开失败 ") + path);
    return opened;
}

bool SearchImp::openUrl(QString url)
{
    return QDesktopServices::openUrl(QUrl(OsFunctionImpl::withScheme(url), QUrl::TolerantMode));
}
