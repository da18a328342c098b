/*
 * Answers the page's requests for the stored voice recordings: paging through them, sending one to
 * the cloud again and deleting one. The local database is the base, and a request picks its row by
 * the creation time it sends as "timestamp". A retry puts the WAV file on the object store, posts
 * the record with the file's link to the backend and writes the returned id into the row. That id
 * links the local row to the backend's copy, and a later delete needs it to remove both.
 */
#include "logic/businessLogic/cefProxy/Handle_Record.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/OssCloudHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Made for the effect of its constructor, which registers the three routes; the handlers are
// called without an instance.
const Handle_Record handleRecord;

// Covers the whole request, from sending to the last byte of the answer, in milliseconds.
const int kSubmitTimeoutMs = 5000;

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void reportError(const QString& message)
{
    QLOG_ERROR() << message;
    LogStat::Helper(4).stream() << message;
}

// The first row of the requested "timestamp" (none: an empty row); false,
// with the failure in the result, when the request names none.
bool requestedRow(const Handle_Record::Params* params, CefResult& result, qint64& timestamp,
                  RecordDataVO& row)
{
    // The pointer is tested first, as a request may come without parameters.
    if (!params || params->isEmpty() || !params->contains(QStringLiteral("timestamp"))) {
        result.setError(1, QStringLiteral("请求没有参数"), QString());
        return false;
    }
    // A text that is not a number becomes 0 and is then looked up like any other time.
    timestamp = params->value(QStringLiteral("timestamp")).toLongLong();
    QxDbClient::instance()->fetchByCreateTime(row, timestamp);
    return true;
}

// The WAV file on the object store; its public link, or "" when it is
// missing, unreadable or the upload failed.
QString uploadWave(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        reportError(QStringLiteral("上传云端时, Wave文件不存在 : ") + path);
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError(QStringLiteral("上传云端时, Wave文件打开无效 : ") + path);
        return QString();
    }
    // Only the file name without its folder goes along, and the whole recording is held in memory
    // for the upload.
    const QString link = OssCloudHelper::uploadData(QFileInfo(path).fileName(), file.readAll());
    QLOG_DEBUG() << "生成oss Url : " + link;
    if (link.isEmpty())
        reportError(QStringLiteral("上传云端失败。") + path);
    return link;
}

} // namespace

Handle_Record::Handle_Record()
{
    IDistributor* routes = IDistributor::instance();
    const int kind = RouteKind::Query;
    routes->registerRoute(
        QStringLiteral("record/getRecordList"), QStringLiteral("录音列表"),
        [](QList<QVariant>*, Params* params) { return recordList(params); }, kind);
    routes->registerRoute(
        QStringLiteral("record/retryUploadRecord"), QStringLiteral("重传记录"),
        [](QList<QVariant>*, Params* params) { return retryUploadRecord(params); }, kind);
    routes->registerRoute(
        QStringLiteral("record/deleteRecord"), QStringLiteral("记录删除"),
        [](QList<QVariant>*, Params* params) { return deleteRecord(params); }, kind);
}

CefResult Handle_Record::recordList(Params* params)
{
    CefResult result(QStringLiteral("record/getRecordList"));
    int pageSize = 10;
    int pageNo = 1;
    // Both values are needed; if one is missing the other is ignored, and the first page of 10
    // rows is returned.
    if (params && params->contains(QStringLiteral("pageSize")) &&
        params->contains(QStringLiteral("pageNo"))) {
        pageSize = params->value(QStringLiteral("pageSize")).toInt();
        pageNo = params->value(QStringLiteral("pageNo")).toInt();
    }
    QxDbClient* db = QxDbClient::instance();
    qint64 total = 0;
    db->count(total);
    // A page before the first, or of no rows, is empty: SQLite would read a
    // negative limit as "no limit" and a negative offset as 0.
    QList<RecordDataVO> rows;
    // The product is computed in 64 bits, so a large page number cannot overflow an int. Page 3
    // with 10 rows skips 20.
    if (pageNo >= 1 && pageSize > 0)
        db->fetchPage(rows, pageSize, qint64(pageSize) * (pageNo - 1));
    QLOG_DEBUG() << "record Arr: " << rows.size();
    QLOG_DEBUG() << "count: " << total;

    QJsonArray array;
    for (const RecordDataVO& row : qAsConst(rows)) {
        // The page's names differ from the row's: "createTime" is the field time, "timestamp" is
        // createTime, and "id" is code. The page sends "timestamp" back to name a row for a retry
        // or a delete.
        QJsonObject element;
        element.insert(QStringLiteral("createTime"), row.time);
        element.insert(QStringLiteral("duration"), row.duration);
        element.insert(QStringLiteral("content"), row.content);
        element.insert(QStringLiteral("id"), row.code);
        element.insert(QStringLiteral("filepath"), row.filePath);
        element.insert(QStringLiteral("timestamp"), row.createTime);
        array.append(element);
        QLOG_DEBUG() << "tiema" << row.time;
    }
    QJsonObject reply;
    // The total counts the records as a whole and not this page, so it is filled in even when the
    // array is empty.
    reply.insert(QStringLiteral("totalNum"), total);
    reply.insert(QStringLiteral("array"), array);
    return result.setSuccess(QStringLiteral("成功获取"), compact(reply));
}

CefResult Handle_Record::retryUploadRecord(Params* params)
{
    CefResult result(QStringLiteral("record/retryUploadRecord"));
    qint64 timestamp = 0;
    RecordDataVO row;
    if (!requestedRow(params, result, timestamp, row))
        return result;
    // Also catches a time without a record, because the row is then still empty.
    if (row.filePath.isEmpty())
        return result.setError(1, QStringLiteral("没有本地记录"), QString());

    QJsonObject body;
    body.insert(QStringLiteral("recordTime"), row.time);
    body.insert(QStringLiteral("duration"), row.duration);
    body.insert(QStringLiteral("content"), row.content);
    body.insert(QStringLiteral("filepath"), row.filePath);
    // Without the file on the store the record still goes to the backend.
    body.insert(QStringLiteral("attr1"), uploadWave(row.filePath));

    QLOG_DEBUG() << "提交录音记录到数据库";
    const QString id = submitRecord(body);
    // The row keeps its former code when the submission fails, so the page can simply ask again.
    if (id.isEmpty()) {
        QLOG_DEBUG() << "update 1: ";
        return result.setError(1, QStringLiteral("请求失败"), QString());
    }
    // Set before the update so that the id reaches the database; deleteRecord later reads it from
    // there.
    row.code = id;
    QLOG_DEBUG() << "update 2: " + id;
    QxDbClient::instance()->update(row);
    QLOG_DEBUG() << "update 3: " + id;

    QJsonObject reply;
    reply.insert(QStringLiteral("id"), id);
    reply.insert(QStringLiteral("timestamp"), timestamp);
    return result.setSuccess(QStringLiteral("操作成功"), compact(reply));
}

CefResult Handle_Record::deleteRecord(Params* params)
{
    CefResult result(QStringLiteral("record/deleteRecord"));
    qint64 timestamp = 0;
    RecordDataVO row;
    // The row is read before it is deleted, because its code is needed afterwards for the backend.
    // A time without a record passes through and is answered with success.
    if (!requestedRow(params, result, timestamp, row))
        return result;
    QLOG_DEBUG() << "语言记录删除id: " + row.code;
    QxDbClient::instance()->deleteByCreateTime(timestamp);
    // The files of the recording stay; only the backend's copy goes too.
    if (!row.code.isEmpty()) {
        // Both handlers only log, so the page's answer does not depend on whether the backend
        // deleted its copy.
        MainClientV2::deleteRecord(row.code)
            ->success([](const HttpRequest::Response& response) {
                QLOG_DEBUG() << "语言记录删除成功: " + response.msg;
            })
            ->fail([](const HttpRequest::Response&, int) { QLOG_DEBUG() << "语言记录删除失败"; });
    }
    return result.setSuccess(QStringLiteral("操作成功"), QString());
}

// Posts the record and waits for the answer in a local event loop, at most kSubmitTimeoutMs.
// Returns the backend's id, or an empty text for a network failure, a timeout or an answer without
// one; the caller treats these alike.
QString Handle_Record::submitRecord(const QJsonObject& body)
{
    const DeviceContext* device = currentDevice.get();
    // The device token as device login stored it, no scheme word; the header
    // goes out empty without a device (a null value would drop it).
    QByteArray token = device ? device->loginToken.toUtf8() : QByteArray();
    if (token.isNull())
        token = QByteArray("");

    QNetworkRequest request(
        QUrl(AppHelper::apiBaseUrl() + QStringLiteral("api-product/irecordShare/editiorSaveRecord")));
    request.setRawHeader("Authorization", token);
    request.setRawHeader("content-type", "application/json");
    // The reply belongs to the manager, which goes when this returns.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // Aborting makes the reply emit finished, so a timeout leaves the loop by the same path as an
    // answer and shows up as an error below.
    QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(kSubmitTimeoutMs);
    // A reply that has already finished would not signal again, and the loop would then have
    // nothing to end it.
    if (!reply->isFinished())
        loop.exec();

    // Qt reports HTTP statuses from 400 up as errors too, so a refused request ends here and its
    // body is not read.
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << reply->errorString();
        return QString();
    }
    // A body that is not JSON, or has no "datas" object, yields empty objects down the chain and
    // so an empty id.
    const QJsonObject datas =
        QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("datas")).toObject();
    // An id that is not a JSON string counts as none.
    return datas.value(QStringLiteral("id")).toString();
}
