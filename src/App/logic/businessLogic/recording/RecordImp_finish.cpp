// The end of a recognition recording: WAV, upload, summary, submit, local row.
#include "logic/businessLogic/recording/RecordImp.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/recording/RecordWave.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

void infoToast(const QString& text)
{
    Toast::instance()->show(Toast::Info, text, 2000);
}

// The chat-completion host as "<scheme>://host[:port]": https unless it names
// a scheme.
QString hostBase(QString host)
{
    host = host.trimmed();
    // Trailing slashes go because callers append paths that begin with one: "host:8080//" becomes
    // "host:8080" and then gets the https prefix.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // An empty host stays empty instead of turning into a bare scheme; requestSummary() relies on
    // that to see that no service is configured.
    if (host.isEmpty() || host.contains(QLatin1String("://")))
        return host;
    return QStringLiteral("https://") + host;
}

// Waits in a local loop for the reply; a slow one is aborted first.
void waitFor(QNetworkReply* reply)
{
    // A finished reply does not emit finished again, so the loop below would have nothing to end
    // it.
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // abort() makes the reply emit finished, which ends the loop. A timeout thus reaches the
    // caller as a reply with an error, and no separate flag is needed.
    QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(RecordImp::ReplyTimeoutMs);
    // Other events of this thread are handled during the wait, so slots and timers, those of this
    // object included, can run before waitFor() returns.
    loop.exec();
}

QJsonObject objectOf(const QByteArray& body)
{
    // A body that is not valid JSON, or whose top level is no object, gives an empty object; the
    // lookups in it then end in empty strings.
    return QJsonDocument::fromJson(body).object();
}

} // namespace

QString RecordImp::aiSettingBase()
{
    // A host of the backend: the backend client's rule for its settings.
    const QString host =
        Configurations::instance().value(QStringLiteral("/Setting/AiSettingServer")).toString().trimmed();
    // A setting that is missing or blank falls back to the application server.
    return AppHelper::serverBaseOf(host.isEmpty() ? Configurations::instance().appServer.trimmed() : host);
}

QString RecordImp::chatCompletionBase()
{
    return hostBase(Configurations::instance().value(QStringLiteral("/Setting/ChatCompletionServer")).toString());
}

// Takes the recording from its PCM file to the submitted record. Without a file, a WAV or a full
// second of audio it ends with a toast, and neither a row nor recordDone follows. A failed upload
// or summary does not end it: the field stays empty and the record is submitted. The two requests
// for key and summary each hold this method for up to ReplyTimeoutMs, 5 seconds.
void RecordImp::finishRecord(std::shared_ptr<QFile> pcm)
{
    // Empty when the file could not be opened at the start, or when a stop came without a start
    // before it.
    if (!pcm) {
        infoToast(QStringLiteral("PCM文件未生成"));
        QLOG_FATAL() << "Pcm fileName not exist!";
        return;
    }
    // All that was written is in the file before it is read.
    pcm->flush();
    // convert() gets just the path, so buffered data must have reached the disk and this handle is
    // closed first.
    pcm->close();
    QLOG_DEBUG().noquote() << "Pcm fileName : " + pcm->fileName();

    const RecordWave::Target wave = RecordWave::target(QLatin1Char('_'));
    int seconds = 0;
    const bool converted = RecordWave::convert(pcm->fileName(), wave.wavPath, &seconds);
    // The WAV holds every byte of it now, or nothing ever will.
    pcm.reset();
    if (!converted) {
        infoToast(LangHelper::getUIString(QStringLiteral("scypwjsb"), QStringLiteral("生成音频文件失败")));
        return;
    }
    if (seconds <= 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        infoToast(LangHelper::getUIString(QStringLiteral("lyscwl"), QStringLiteral("录音时长为0, 录音记录无效")));
        return;
    }

    // Kept in members because saveLocalRow() runs in the reply callbacks, when the locals here are
    // gone. Both times come from the moment that also named the WAV, so row and file name agree.
    recordTime = wave.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    createTime = wave.time.toSecsSinceEpoch();
    durationText = QString::number(seconds);
    wavPath = wave.wavPath;
    QMap<QString, QVariant> record;
    record.insert(QStringLiteral("recordTime"), recordTime);
    record.insert(QStringLiteral("content"), recordText());
    record.insert(QStringLiteral("translatedText"), translationText);
    record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    record.insert(QStringLiteral("filename"), wave.name);
    record.insert(QStringLiteral("filepath"), wave.relativePath);
    record.insert(QStringLiteral("duration"), durationText);
    record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    QLOG_DEBUG().noquote() << "Wav fileName : " + wavPath;

    // Gives the link, or an empty text after a failure, which is logged as a warning here.
    record.insert(QStringLiteral("attr1"), RecordWave::upload(wave.name, wavPath, QsLogging::WarnLevel));

    // Must come before requestSummary(), which reads the key from the member; the return value is
    // not needed.
    fetchApiKey();
    const QString summary = requestSummary();
    record.insert(QStringLiteral("bucket"), summary);
    QLOG_DEBUG().noquote() << "bucket : " + summary;

    QLOG_DEBUG() << "提交录音记录到数据库";
    // The reply may arrive after the handler is destroyed; then neither a local row is written nor
    // recordDone called.
    QPointer<RecordImp> self(this);
    MainClientV2::uploadRecord(record, context())
        ->success([self](const HttpRequest::Response& response, const AudioRecordVO& stored) {
            if (self)
                self->onUploadSucceeded(response, stored);
        })
        ->fail([self](const HttpRequest::Response& response, int code) {
            if (self)
                self->onUploadFailed(response, code);
        });
}

QString RecordImp::fetchApiKey()
{
    QUrl url(aiSettingBase() + QStringLiteral("/aiSetting/getUrl"));
    url.setQuery(QUrlQuery{{QStringLiteral("engines"), QStringLiteral("OPENAI")}});
    QNetworkAccessManager manager;
    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it before the unique_ptr does.
    const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    waitFor(reply.get());
    // Neither the body nor the key is ever logged.
    if (reply->error() == QNetworkReply::NoError) {
        // An answer without these fields sets the key to an empty text, whereas a failed request
        // leaves the earlier value as it is.
        apiKey = objectOf(reply->readAll())
                     .value(QStringLiteral("datas"))
                     .toObject()
                     .value(QStringLiteral("appKey"))
                     .toString();
        QLOG_DEBUG() << "is getted.";
    } else {
        QLOG_DEBUG().noquote() << "aiSetting/getUrl: " + reply->errorString();
    }
    return apiKey;
}

QString RecordImp::requestSummary()
{
    const QString base = chatCompletionBase();
    // Without a configured service no request is made, and the record goes out with an empty
    // summary.
    if (base.isEmpty()) {
        QLOG_WARN() << "没有配置对话补全服务 (/Setting/ChatCompletionServer), 不生成概要";
        return QString();
    }
    QNetworkRequest request(QUrl(base + QStringLiteral("/v1/chat/completions")));
    request.setRawHeader("Authorization", QStringLiteral("bearer %1").arg(apiKey).toUtf8());
    // Set by hand, since Qt would otherwise send the body of a post as form data.
    request.setRawHeader("content-type", "application/json");
    // The instruction, in the language of the interface, is followed directly by the recognised
    // text, and both go out as one user message.
    const QString prompt =
        LangHelper::getUIString(QStringLiteral("i18n_completion_tips"),
                                QStringLiteral("以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根据转成的文字，"
                                               "直接分别生成概要和要点。")) +
        recordText();
    const QJsonObject body{
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("content"), QStringLiteral("You are a helpful assistant.")},
                                {QStringLiteral("role"), QStringLiteral("system")}},
                    QJsonObject{{QStringLiteral("content"), prompt}, {QStringLiteral("role"), QStringLiteral("user")}}}},
        {QStringLiteral("model"), QStringLiteral("gpt-3.5-turbo")}};

    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(
        manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    waitFor(reply.get());
    // Covers the timeout too, because an aborted reply carries an error.
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG().noquote() << reply->errorString();
        return QString();
    }
    const QJsonObject answer = objectOf(reply->readAll());
    QLOG_DEBUG().noquote() << "complete : " +
                                  QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)) +
                                  "is getted.";
    // A missing field or one of another type gives an empty array, so an unexpected answer ends as
    // no summary.
    const QJsonArray choices = answer.value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty())
        return QString();
    // Takes the first choice: with the message contents "A" and "B" in two choices, the summary is
    // "A". A level that is missing on the way gives an empty text.
    return choices.first()
        .toObject()
        .value(QStringLiteral("message"))
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

void RecordImp::onUploadSucceeded(const HttpRequest::Response&, const AudioRecordVO& stored)
{
    QLOG_DEBUG().noquote() << "AudioRecordVO: " + QString::fromUtf8(stored.toJson(true));
    // The backend's id becomes the row's code, which tells this row from one that was saved after
    // a failed submit.
    saveLocalRow(stored.id);
    if (recordDone)
        recordDone(LangHelper::getUIString(QStringLiteral("i18n_submit_succ"), QStringLiteral("提交成功!")),
                   recordText());
}

void RecordImp::onUploadFailed(const HttpRequest::Response& response, int)
{
    QLOG_WARN().noquote() << QStringLiteral("录音记录上传服务器端失败") + response.toString();
    // Listed on the local page without a code, and can be uploaded again there.
    saveLocalRow(QString());
    // The listener is called after a failure as well; the message says that the recording was kept
    // locally.
    if (recordDone)
        recordDone(LangHelper::getUIString(QStringLiteral("i18n_save_local"), QStringLiteral("保存本地成功!")),
                   recordText());
}

// Depends on the members that finishRecord() set before it submitted. The row keeps the time
// twice, as readable text and as seconds since the epoch, and points to the full path of the WAV.
void RecordImp::saveLocalRow(const QString& code)
{
    RecordDataVO row;
    row.time = recordTime;
    row.duration = durationText;
    row.content = recordText();
    row.code = code;
    row.filePath = wavPath;
    row.createTime = createTime;
    QxDbClient::instance()->insert(row);
}
