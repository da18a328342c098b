#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// What the application packs and the web-UI packs share: reading the backend's
// reply envelope, flattening a pack, choosing what to fetch and updating the
// local list of stored packs.
namespace LanguagePacks {

// One backend reply: {"resp_code", "resp_msg", "datas"}.
struct Reply
{
    bool ok = false; // resp_code "0"
    QString message;
    QJsonValue datas;
};
Reply readReply(const QString& body);

// A language code as the backend may send it: a primary tag of 2 to 8 letters
// and up to three subtags of letters and digits after "-" or "_". Nothing
// else becomes a file name or a pack key.
bool isLanguageCode(const QString& code);

// One object of every group's keys, the groups taken in ascending name order
// (a later group's key wins). Groups that are not objects are skipped.
QJsonObject flatten(const QJsonObject& groups);

// The backend languages to fetch: those whose md5 differs from the first
// local entry of the same code, or that have no local entry.
QList<QJsonObject> toFetch(const QJsonArray& remote, const QJsonArray& local);

// Records the stored pack in the list file (path; relative names it in the
// failure text): the first entry of the code gets the md5, else an entry is
// appended. A list that cannot be read is left as it is.
void updateList(const QString& path, const QString& relative, const QString& code, const QString& name,
                const QString& md5);

// The list of a first pack: one line, "[{"languageCode": "...","languageName": "...","md5": "..."}]".
QString newListText(const QString& code, const QString& name, const QString& md5);

} // namespace LanguagePacks
