#pragma once

// What the two halves of Handle_VoiceSearch answer with.

#include "LangHelper.h"
#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace VoiceSearchReply {

inline QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

inline QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A list that could not be written: the text of the toast the save showed.
inline CefResult& saveFailed(CefResult& result)
{
    return result.setError(1,
                           LangHelper::getUIString(
                               QStringLiteral("cjhxrwjsb"),
                               QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!")),
                           QString());
}

} // namespace VoiceSearchReply
