// The UI language packs of QUIHelper: application packs here in the main
// thread, web-UI packs handed to the LanguageWorker.
#include "qui/ui/QUIHelper.h"

#include "config/Configurations.h"
#include "logic/client/LanguageClient.h"
#include "orm/client/BaseClient.h"
#include "qui/ui/LanguagePacks.h"
#include "qui/ui/LanguageWorker.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Has the same three keys as the entries updateList writes, so toFetch can read either list.
const char kBuiltInAppLanguages[] = "[{\"languageCode\": \"zh\",\"languageName\": \"中文\",\"md5\": \"\"},"
                                    "{\"languageCode\": \"en\",\"languageName\": \"English\",\"md5\": \"\"}]";

QString languageDir()
{
    // The result ends with a slash; callers append the file name directly.
    return AppHelper::appDir() + QStringLiteral("/config/language/");
}

// Text that is not a JSON array gives an empty array, and toFetch then selects every backend
// entry.
QJsonArray parsedList(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// The fields of one backend list entry.
struct Language
{
    // A field that is missing or not a string becomes an empty string. An empty code is refused
    // later by isLanguageCode.
    explicit Language(const QJsonObject& entry)
        : code(entry.value(QStringLiteral("languageCode")).toString()),
          name(entry.value(QStringLiteral("languageName")).toString()),
          md5(entry.value(QStringLiteral("md5")).toString())
    {}
    QString code;
    QString name;
    QString md5;
};

} // namespace

// Every call returns the same static object, made on the first call; callers must not delete it.
BaseClient* QUIHelper::languageClient()
{
    // Full URLs, no token.
    static BaseClient client(QString(), 0);
    return &client;
}

QString QUIHelper::appLanguagesJson()
{
    const QString text = readJsonText(languageDir() + QStringLiteral("app_languages.json"));
    return text.isEmpty() ? QString::fromUtf8(kBuiltInAppLanguages) : text;
}

void QUIHelper::requestAppLanguages()
{
    QLOG_DEBUG() << "QUIHelper::requestAppLanguages.";
    // Works in two stages: the list is requested first, and its success callback then requests
    // each pack that differs. The function itself returns before either reply is there.
    LanguageClient::requestAppLanguageList()
        ->success([](const QString& body) {
            const LanguagePacks::Reply reply = LanguagePacks::readReply(body);
            if (!reply.ok) {
                REPORT_ERROR() << "requestAppLanguageList failed:" + reply.message;
                return;
            }
            QLOG_DEBUG() << "requestAppLanguageList success:" + body;
            // The local list is read when the reply arrives, not when the request is sent, so
            // packs recorded in between count as stored.
            const QJsonArray local = parsedList(appLanguagesJson());
            // If the backend lists zh with md5 "a1" and en with "b2", and the local list holds zh
            // "a1" and en "b1", only en is requested.
            for (const QJsonObject& entry : LanguagePacks::toFetch(reply.datas.toArray(), local)) {
                const Language language(entry);
                requestAppLanguage(language.code, language.name, language.md5);
            }
        })
        ->fail([](const QString& text, int code) {
            REPORT_ERROR() << "requestAppLanguageList error:" + text + ", code:" + QString::number(code);
        });
}

void QUIHelper::requestAppLanguage(const QString& code, const QString& name, const QString& md5)
{
    // The code names the pack's file.
    if (!LanguagePacks::isLanguageCode(code)) {
        REPORT_ERROR() << "language code refused:" << code;
        return;
    }
    // The callback keeps copies of the three strings. The parameters are references, and the
    // Language object behind them in requestAppLanguages is gone after its loop pass, before the
    // reply arrives.
    LanguageClient::requestAppLanguage(code)
        ->success([code, name, md5](const QString& body) {
            QLOG_TRACE() << "requestAppLanguage return:" + body;
            const LanguagePacks::Reply reply = LanguagePacks::readReply(body);
            if (!reply.ok) {
                REPORT_ERROR() << "requestAppLanguage failed:" + reply.message;
                return;
            }
            const QJsonObject pack = LanguagePacks::flatten(reply.datas.toObject());
            // The pack and app_languages.json lie in the same folder, so it is made before either
            // is written.
            AppHelper::makeDir(languageDir());
            // The md5 is recorded only after the pack was written. An empty pack or a failed write
            // leaves the list alone, so the language is selected again at the next comparison.
            if (writeLanguageFile(code, pack, languageDir() + code + QStringLiteral(".json")))
                LanguagePacks::updateList(languageDir() + QStringLiteral("app_languages.json"),
                                          QStringLiteral("/config/language/app_languages.json"), code, name,
                                          md5);
        })
        ->fail([](const QString& text, int code) {
            // Here code is the number passed to the fail callback, not the language code of the
            // enclosing function, which is not captured.
            REPORT_ERROR() << "requestLanguageList error:" + text + ", code:" + QString::number(code);
        });
}

bool QUIHelper::writeLanguageFile(const QString& code, const QJsonObject& pack, const QString& path)
{
    // Without this check, a successful reply that holds no texts would replace a usable language
    // file with an empty object.
    if (pack.isEmpty())
        return false;
    if (!AppHelper::writeFile(path, QJsonDocument(pack).toJson(QJsonDocument::Indented))) {
        REPORT_ERROR() << "Failed to open file " + path + " for writing.";
        return false;
    }
    QLOG_TRACE() << "File " + path + " written successfully.";
    // Comes after the write so that the reload can find the new texts. It gets languageDir() and
    // the code rather than path, so a pack for the current language has to be written to that
    // folder.
    if (code == Configurations::instance().language)
        LangHelper::loadLangJson(languageDir(), code);
    return true;
}

void QUIHelper::requestH5Languages(int vid, int pid, int model, const QString& uuid)
{
    HttpRequest::RawHttpInterceptor* request = nullptr;
    // A uuid takes precedence: the request then uses uuid and model, and vid and pid are ignored.
    // requestH5Language chooses by the same rule, so the list and its packs are asked for with the
    // same device identity.
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "QUIHelper::requestH5Languages. uuid:" + uuid + ", model:" + QString::number(model);
        request = LanguageClient::requestLanguageList(uuid, model);
    } else {
        QLOG_DEBUG() << "QUIHelper::requestH5Languages. vid:" + QString::number(vid) +
                            ", pid:" + QString::number(pid) + ", model:" + QString::number(model);
        request = LanguageClient::requestLanguageList(vid, pid, model);
    }
    request
        ->success([vid, pid, model, uuid](const QString& body) {
            const LanguagePacks::Reply reply = LanguagePacks::readReply(body);
            if (!reply.ok) {
                // Log and crash report only.
                const QString message = "requestLanguageList failed:" + reply.message;
                QLOG_ERROR() << message;
                LogSentry::Helper(LogSentry::Error).stream() << message;
                return;
            }
            QLOG_DEBUG() << "requestLanguageList success:" + body;
            // The worker may be rewriting it: an unreadable list counts as empty.
            const QJsonArray local =
                parsedList(readJsonText(languageDir() + QStringLiteral("h5_languages.json")));
            // Fetching a language again because the list could not be read does no harm to the
            // stored data: the worker replaces that language in the scripts and updates its
            // existing list entry.
            for (const QJsonObject& entry : LanguagePacks::toFetch(reply.datas.toArray(), local)) {
                const Language language(entry);
                requestH5Language(vid, pid, model, language.code, language.name, language.md5, uuid);
            }
        })
        ->fail([](const QString& text, int code) {
            REPORT_ERROR() << "requestLanguageList error:" + text + ", code:" + QString::number(code);
        });
}

void QUIHelper::requestH5Language(int vid, int pid, int model, const QString& code, const QString& name,
                                  const QString& md5, const QString& uuid)
{
    // The code goes into the request and later becomes a key in the scripts. A refused entry is
    // only reported, and the loop in requestH5Languages goes on with the next one.
    if (!LanguagePacks::isLanguageCode(code)) {
        REPORT_ERROR() << "language code refused:" << code;
        return;
    }
    HttpRequest::RawHttpInterceptor* request = uuid.isEmpty()
                                                   ? LanguageClient::requestLanguage(vid, pid, model, code)
                                                   : LanguageClient::requestLanguage(uuid, model, code);
    request
        ->success([code, name, md5](const QString& body) {
            // Only hands the body over; checking resp_code, flattening and writing happen in
            // LanguageWorker::store. The first call also creates the worker and starts its thread.
            // The four values fill PackRequest in the order of its fields, and as all are strings,
            // a swapped pair would still compile.
            LanguageWorker::instance()->enqueue(PackRequest{code, name, md5, body});
        })
        ->fail([](const QString& text, int code) {
            // A reply that arrives with a resp_code other than 0 does not come here: it takes the
            // success path and is reported by the worker.
            REPORT_ERROR() << "requestH5LanguageList error:" + text + ", code:" + QString::number(code);
        });
}
