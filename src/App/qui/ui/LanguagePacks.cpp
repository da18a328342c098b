/*
 * Turns backend replies into plain JSON values and keeps the local list of stored packs in step
 * with what was written. A caller passes the body through readReply, gives the datas to toFetch (a
 * list) or flatten (a pack), and calls updateList once the pack itself is stored. That order
 * matters: toFetch compares md5 values with the list, so a pack recorded too early would not be
 * requested again. The functions share no state except the list file.
 */
#include "qui/ui/LanguagePacks.h"

#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/JsonHelper.h"

#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace LanguagePacks {

namespace {

// A JSON string literal of the text, quotes included.
QString jsonString(const QString& text)
{
    // Wrapping the text in a one-element array leaves the escaping to Qt; cutting the first and
    // last byte then turns ["zh"] into "zh".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

int firstIndexOf(const QJsonArray& list, const QString& code)
{
    // An element that is not an object, or has no languageCode string, reads as an empty code and
    // so matches only an empty code.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QStringLiteral("languageCode")).toString() == code)
            return i;
    }
    return -1;
}

} // namespace

Reply readReply(const QString& body)
{
    const QJsonObject object = JsonHelper::ParseString(body).object();
    const QJsonValue code = object.value(QStringLiteral("resp_code"));
    Reply reply;
    // The string "0" and the number 0 both count as success. A missing resp_code is neither, so an
    // empty object gives ok = false.
    reply.ok = code.toString() == QLatin1String("0") || (code.isDouble() && code.toDouble() == 0);
    reply.message = object.value(QStringLiteral("resp_msg")).toString();
    reply.datas = object.value(QStringLiteral("datas"));
    return reply;
}

bool isLanguageCode(const QString& code)
{
    // "zh", "zh_CN" and "zh-Hans-CN" match; "e" is too short and "../zh" contains characters
    // outside the pattern.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z]{2,8}([-_][A-Za-z0-9]{1,8}){0,3}$"));
    return shape.match(code).hasMatch();
}

QJsonObject flatten(const QJsonObject& groups)
{
    // With {"a": {"ok": "1"}, "b": {"ok": "2"}} the second insert replaces the first, and the
    // result is {"ok": "2"}.
    QJsonObject pack;
    // QJsonObject keeps its keys sorted: this is the ascending group order.
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        QLOG_TRACE() << "key:" + group.key();
        const QJsonObject texts = group.value().toObject();
        for (auto text = texts.begin(); text != texts.end(); ++text)
            pack.insert(text.key(), text.value());
    }
    return pack;
}

QList<QJsonObject> toFetch(const QJsonArray& remote, const QJsonArray& local)
{
    QList<QJsonObject> fetch;
    for (const QJsonValue& value : remote) {
        const QJsonObject language = value.toObject();
        const QString code = language.value(QStringLiteral("languageCode")).toString();
        const QString md5 = language.value(QStringLiteral("md5")).toString();
        const int stored = firstIndexOf(local, code);
        // A stored entry without an md5 string compares as empty, so it is fetched unless the
        // backend's md5 is empty too.
        if (stored >= 0 && local.at(stored).toObject().value(QStringLiteral("md5")).toString() == md5) {
            QLOG_DEBUG() << "lang " + code + " has the same md5:" + md5 + ". no need to request from server.";
            continue;
        }
        fetch.append(language);
    }
    return fetch;
}

QString newListText(const QString& code, const QString& name, const QString& md5)
{
    // The three-argument arg() fills all places in one pass, so a "%3" inside a language name
    // stays text.
    return QStringLiteral("[{\"languageCode\": %1,\"languageName\": %2,\"md5\": %3}]")
        .arg(jsonString(code), jsonString(name), jsonString(md5));
}

void updateList(const QString& path, const QString& relative, const QString& code, const QString& name,
                const QString& md5)
{
    QByteArray content;
    QFile file(path);
    if (!file.exists()) {
        content = newListText(code, name, md5).toUtf8();
    } else if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Content that is not a JSON array gives an empty list here, and the file is then
        // rewritten with this one entry.
        QJsonArray list = JsonHelper::Parse(file.readAll()).array();
        file.close();
        const int stored = firstIndexOf(list, code);
        if (stored >= 0) {
            // at() and toObject() give a copy, so the changed entry has to be put back with
            // replace. The stored languageName stays, even when name differs.
            QJsonObject entry = list.at(stored).toObject();
            entry.insert(QStringLiteral("md5"), md5);
            list.replace(stored, entry);
        } else {
            QLOG_DEBUG() << "not found, new a record";
            list.append(QJsonObject{{QStringLiteral("languageCode"), code},
                                    {QStringLiteral("languageName"), name},
                                    {QStringLiteral("md5"), md5}});
        }
        content = QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else {
        REPORT_ERROR() << "update local language file failed! open file " + relative + " failed!";
        return;
    }
    if (!AppHelper::writeFile(path, content)) {
        REPORT_ERROR() << "update local language file failed! open file " + relative + " failed!";
        return;
    }
    QLOG_TRACE() << "update local language file success!";
}

} // namespace LanguagePacks
