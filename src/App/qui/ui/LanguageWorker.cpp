/*
 * Stores web-UI packs in a separate thread, so that parsing and rewriting the scripts does not
 * hold up the thread that receives the replies. enqueue adds a request to the queue and posts
 * processQueue, which drains it in order; store then unpacks each reply, merges the pack into the
 * two scripts and, when that succeeds, records its md5. The queue is shared between threads and is
 * touched only under m_mutex.
 */
#include "qui/ui/LanguageWorker.h"

#include "ThreadSync.h"
#include "qui/ui/LanguagePacks.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/JsonHelper.h"

#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The pattern in readLanguages repeats this text. Both must change together, or scripts written
// here would no longer be recognised and would lose their other languages at the next merge.
const char kMarker[] = "var __LOCAL__ =";

bool writeScript(const QString& path, const QJsonObject& languages)
{
    // readLanguages hands everything after the marker to the JSON parser, so only a line break
    // follows the object, not a semicolon.
    const QByteArray text =
        QByteArray(kMarker) + '\n' + QJsonDocument(languages).toJson(QJsonDocument::Indented) + '\n';
    if (!AppHelper::writeFile(path, text)) {
        REPORT_ERROR() << "Failed to open file " + path + " for writing.";
        return false;
    }
    QLOG_DEBUG() << "File " + path + " written successfully.";
    return true;
}

// The languages object of a script, or false when it holds none.
bool readLanguages(const QString& text, QJsonObject* languages)
{
    // The dot has to match line breaks too, because writeScript puts the object on the lines below
    // the marker.
    static const QRegularExpression marker(QStringLiteral("var __LOCAL__ =(.*)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = marker.match(text);
    if (!match.hasMatch()) {
        REPORT_ERROR() << "未找到有效的JSON内容";
        return false;
    }
    const QString content = match.captured(1);
    QLOG_TRACE() << "jsonContent:" + content;
    const QJsonDocument document = JsonHelper::Parse(content.toUtf8());
    if (!document.isObject()) {
        REPORT_ERROR() << "解析JSON失败.";
        return false;
    }
    *languages = document.object();
    return true;
}

} // namespace

LanguageWorker* LanguageWorker::instance()
{
    static LanguageWorker worker;
    return &worker;
}

LanguageWorker::LanguageWorker()
{
    m_thread.start(QThread::InheritPriority);
    // From here on, queued calls to this object run in the event loop of m_thread. The QThread
    // object itself stays with the thread that created it.
    moveToThread(&m_thread);
}

LanguageWorker::~LanguageWorker()
{
    // quit takes effect once the running slot has returned, so a processQueue in progress still
    // empties the queue. The wait is needed because a QThread must not be destroyed while it runs.
    m_thread.quit();
    ThreadSync::wait(&m_thread);
}

void LanguageWorker::append(const PackRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.append(request);
}

void LanguageWorker::enqueue(const PackRequest& request)
{
    append(request);
    // The slot is called by name, so it must stay known to the meta-object system. One run may
    // store several requests; the calls posted for those then find the queue empty and do nothing.
    QMetaObject::invokeMethod(this, "processQueue", Qt::QueuedConnection);
}

int LanguageWorker::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

bool LanguageWorker::take(PackRequest* request)
{
    // The check and the removal share one lock, which is released before store runs, so enqueue
    // does not wait for file work.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.isEmpty())
        return false;
    *request = m_queue.takeFirst();
    return true;
}

void LanguageWorker::processQueue()
{
    PackRequest request;
    while (take(&request))
        store(request);
}

void LanguageWorker::store(const PackRequest& request)
{
    QLOG_TRACE() << "requestLanguage return:" + request.body;
    const LanguagePacks::Reply reply = LanguagePacks::readReply(request.body);
    if (!reply.ok) {
        REPORT_ERROR() << "requestLanguage failed:" + reply.message;
        return;
    }
    const QJsonObject pack = LanguagePacks::flatten(reply.datas.toObject());
    const QString html = AppHelper::appDir() + QStringLiteral("/assets/html");
    const QStringList paths{html + QStringLiteral("/device/lang/local.js"),
                            html + QStringLiteral("/common/lang/local.js")};
    QLOG_DEBUG() << "lang:" << paths.at(0) << paths.at(1);
    AppHelper::makeDir(html + QStringLiteral("/device/lang/"));
    // After a failure the list keeps its old md5, and the next comparison selects the pack again.
    if (writeLocalJs(request.languageCode, pack, paths)) {
        // The list's folder too, or a first install would fetch the pack forever.
        AppHelper::makeAppDir(QStringLiteral("/config/language"));
        LanguagePacks::updateList(AppHelper::appDir() + QStringLiteral("/config/language/h5_languages.json"),
                                  QStringLiteral("/config/language/h5_languages.json"), request.languageCode,
                                  request.languageName, request.md5);
    }
}

bool LanguageWorker::writeLocalJs(const QString& code, const QJsonObject& pack, const QStringList& paths)
{
    if (pack.isEmpty())
        return false;
    bool result = true;
    for (const QString& path : paths) {
        QFile file(path);
        const bool exists = file.exists();
        // Decided per file: a broken script never costs the other one its languages.
        bool rewrite = false;
        if (exists && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString text = QString::fromUtf8(file.readAll());
            file.close();
            QJsonObject languages;
            if (readLanguages(text, &languages)) {
                // The language's earlier pack is replaced as a whole: keys that the new pack lacks
                // are gone afterwards.
                languages.insert(code, pack);
                // writeScript stands left of && so that it still runs when an earlier script has
                // failed.
                result = writeScript(path, languages) && result;
            } else {
                rewrite = true;
            }
        }
        if (!exists || rewrite) {
            QLOG_DEBUG() << "file " + path + ". write a new local.js";
            result = writeScript(path, QJsonObject{{code, pack}}) && result;
        }
    }
    return result;
}
