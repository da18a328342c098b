/*
 * Registers the voice-search routes and serves those that read, add, edit and delete command
 * words. Each handler checks its parameters, works on the keyword list of HotwordKeywordStore and
 * answers with a CefResult; a successful change replies with the whole list, so the page can
 * redraw from the answer. Adding and editing both end in saveKeyword(), which tells them apart by
 * currentKeywordId: editKeyWord() sets it just before the call and saveKeyword() puts it back to
 * 0.
 */
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"

#include "LangHelper.h"
#include "config/HotwordKeywordStore.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/VoiceSearchReply.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace VoiceSearchReply;

namespace {

// The route lambdas capture this object, so it has to outlive every call through the registry; as
// a global it does.
Handle_VoiceSearch handleVoiceSearch;

// A reference to the live list, not a copy: changes made through it, or through a pointer from
// findBy(), are in memory at once and reach the file only with a save.
DataHandler<KeywordVO>& keywords()
{
    return HotwordKeywordStore::instance()->keywords;
}

// The whole keyword list as the reply of a change.
CefResult& listReply(const Handle_VoiceSearch& handler, CefResult& result)
{
    QJsonArray list;
    handler.keywordList(list);
    return result.setSuccess(QStringLiteral("成功获取"), compact(list));
}

// False, with the failure in the result, unless the request names an "id".
bool hasId(const Handle_VoiceSearch::Params* params, CefResult& result)
{
    // Only the presence of "id" is tested. Text that is no number passes here and becomes 0 in the
    // callers' toLongLong().
    if (!params || params->isEmpty())
        result.setError(1, QStringLiteral("请求没有参数"), QString());
    else if (!params->contains(QStringLiteral("id")))
        result.setError(1, QStringLiteral("请求中没有带有效参数"), QString());
    else
        return true;
    return false;
}

// Needs a non-null params; callers test the pointer first.
bool hasAll(const Handle_VoiceSearch::Params* params, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (!params->contains(key))
            return false;
    }
    return true;
}

} // namespace

Handle_VoiceSearch::Handle_VoiceSearch()
{
    IDistributor* routes = IDistributor::instance();
    const int kind = RouteKind::Query;
    routes->registerRoute(
        QStringLiteral("voiceSearch/installedAppList"), QStringLiteral("已安装应用程序列表"),
        [this](QList<QVariant>*, Params*) { return installedAppList(); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/checkedIconBox"), QStringLiteral("点击应用程序"),
        [this](QList<QVariant>*, Params* params) { return checkedIconBox(params); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/updateUIState"), QStringLiteral("更新唤起程序列表"),
        [this](QList<QVariant>*, Params*) { return updateUIState(); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/detectedAppList"), QStringLiteral("一键唤起程序列表"),
        [this](QList<QVariant>*, Params*) { return detectedAppList(); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/getKeyWords"), QStringLiteral("指令词列表"),
        [this](QList<QVariant>*, Params* params) { return getKeyWords(params); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/addKeyWord"), QStringLiteral("指令词添加"),
        [this](QList<QVariant>*, Params* params) { return addKeyWord(params); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/editKeyWord"), QStringLiteral("指令词编辑"),
        [this](QList<QVariant>*, Params* params) { return editKeyWord(params); }, kind);
    routes->registerRoute(
        QStringLiteral("voiceSearch/deleteKeyWord"), QStringLiteral("指令词编辑"),
        [this](QList<QVariant>*, Params* params) { return deleteKeyWord(params); }, kind);
}

QString Handle_VoiceSearch::keywordTypeName(int keywordType)
{
    if (keywordType == 0)
        return LangHelper::getUIString(QStringLiteral("app_or_file"), QStringLiteral("程序/文件"));
    return LangHelper::getUIString(QStringLiteral("webside"), QStringLiteral("网站"));
}

void Handle_VoiceSearch::keywordList(QJsonArray& array) const
{
    for (const KeywordVO& record : qAsConst(keywords().items)) {
        QJsonObject entry;
        entry.insert(QStringLiteral("content"), record.content.trimmed());
        entry.insert(QStringLiteral("id"), record.id);
        entry.insert(QStringLiteral("keyword"), record.keyword.trimmed());
        entry.insert(QStringLiteral("keywordType"), record.keywordType);
        // The label is made afresh from the type; the record's stored keywordTypeDesc is not what
        // the page gets.
        entry.insert(QStringLiteral("keywordTypeDesc"), keywordTypeName(record.keywordType));
        array.append(entry);
    }
}

// Replies in two shapes: without both paging parameters a bare array of all entries, with them an
// object holding "array" (the page) and "totalNum" (the size of the whole list).
CefResult Handle_VoiceSearch::getKeyWords(Params* params) const
{
    CefResult result(QStringLiteral("voiceSearch/getKeyWords"));
    QJsonArray all;
    keywordList(all);
    if (!params || !hasAll(params, {QStringLiteral("pageSize"), QStringLiteral("pageNo")}))
        return result.setSuccess(QStringLiteral("成功获取"), compact(all));

    const qint64 pageSize = params->value(QStringLiteral("pageSize")).toInt();
    const qint64 pageNo = params->value(QStringLiteral("pageNo")).toInt();
    // Pages count from 1 and the arithmetic is 64-bit, so large parameters do not overflow. With
    // 25 entries, pageSize 10 and pageNo 3, start is 20 and entries 20 to 24 are returned. pageNo
    // 0 gives start -10 and an end of 0, hence an empty page; so does a pageSize that is 0,
    // negative or not a number.
    const qint64 start = pageSize * (pageNo - 1);
    QJsonArray page;
    for (qint64 i = qMax<qint64>(start, 0); pageSize > 0 && i < start + pageSize && i < all.size(); ++i)
        page.append(all.at(int(i)));
    QJsonObject data;
    data.insert(QStringLiteral("array"), page);
    data.insert(QStringLiteral("totalNum"), all.size());
    return result.setSuccess(QStringLiteral("成功获取"), compact(data));
}

int Handle_VoiceSearch::saveKeyword(int keywordType, const QString& keywordTypeDesc, const QString& keyword,
                                    const QString& content)
{
    const KeywordVO record(keywordType, keyword.trimmed(), content.trimmed(), keywordTypeDesc);
    // The id is taken and reset before any return, so an edit that fails cannot turn the next add
    // into a replacement.
    const qint64 replacing = currentKeywordId;
    currentKeywordId = 0;
    DataHandler<KeywordVO>& list = keywords();
    if (replacing <= 0)
        return list.add(record);
    KeywordVO* found = list.findBy(QStringLiteral("id"), replacing);
    if (!found)
        return 0;
    // The record is changed in place before the save, so this copy is needed to put the old values
    // back when the file cannot be written; otherwise memory and file would differ. The id is left
    // untouched.
    const KeywordVO before = *found;
    found->keywordType = record.keywordType;
    found->keywordTypeDesc = record.keywordTypeDesc;
    found->keyword = record.keyword;
    found->content = record.content;
    const int saved = list.save();
    if (saved != 0)
        *found = before;
    return saved;
}

CefResult Handle_VoiceSearch::addKeyWord(Params* params)
{
    CefResult result(QStringLiteral("voiceSearch/addKeyWord"));
    if (!params || params->isEmpty())
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    if (!hasAll(params, {QStringLiteral("keywordType"), QStringLiteral("keywordTypeDesc"),
                         QStringLiteral("keyword"), QStringLiteral("content")}))
        return result.setError(1, QStringLiteral("请求参数错误"), QString());
    const QString keyword = params->value(QStringLiteral("keyword")).toString();
    // Compared as it will be stored: " chrome" is taken when "chrome" is.
    for (const KeywordVO& record : qAsConst(keywords().items)) {
        // Case is ignored as well: "Chrome" is refused when "chrome" exists. Outside an edit
        // currentKeywordId is 0, so the first test exempts no record with a positive id.
        if (record.id != currentKeywordId &&
            record.keyword.trimmed().compare(keyword.trimmed(), Qt::CaseInsensitive) == 0)
            return result.setError(1, QStringLiteral("指令词重复, 请换一个指令词"), QString());
    }
    if (saveKeyword(params->value(QStringLiteral("keywordType")).toInt(),
                    params->value(QStringLiteral("keywordTypeDesc")).toString(), keyword,
                    params->value(QStringLiteral("content")).toString()) != 0)
        return saveFailed(result);
    return listReply(*this, result);
}

CefResult Handle_VoiceSearch::editKeyWord(Params* params)
{
    CefResult result(QStringLiteral("voiceSearch/editKeyWord"));
    if (!hasId(params, result))
        return result;
    // Set before the lookup because saveKeyword() finds its target through this member; the branch
    // for an unknown id must therefore reset it itself.
    currentKeywordId = params->value(QStringLiteral("id")).toLongLong();
    const KeywordVO* found = keywords().findBy(QStringLiteral("id"), currentKeywordId);
    if (!found) {
        currentKeywordId = 0;
        return result.setError(1, QStringLiteral("没有该关键字"), QString());
    }
    // A parameter that is absent keeps the record's current value, so a request with only "id" and
    // "content" changes just the content. A parameter that is present but empty does replace it.
    // The lambda returns a string of its own, so saveKeyword() can overwrite the record that found
    // points to.
    const auto value = [params](const char* key, const QString& current) {
        const QString name = QLatin1String(key);
        return params->contains(name) ? params->value(name).toString() : current;
    };
    const int keywordType = params->contains(QStringLiteral("keywordType"))
                                ? params->value(QStringLiteral("keywordType")).toInt()
                                : found->keywordType;
    if (saveKeyword(keywordType, value("keywordTypeDesc", found->keywordTypeDesc),
                    value("keyword", found->keyword), value("content", found->content)) != 0)
        return saveFailed(result);
    return listReply(*this, result);
}

CefResult Handle_VoiceSearch::deleteKeyWord(Params* params)
{
    CefResult result(QStringLiteral("voiceSearch/deleteKeyWord"));
    if (!hasId(params, result))
        return result;
    // A non-zero result means the change was not saved, and the failure is answered in place of
    // the list.
    if (keywords().remove(params->value(QStringLiteral("id")).toLongLong()) != 0)
        return saveFailed(result);
    return listReply(*this, result);
}
