/*
 * Builds two kinds of JSON notice and sends them to fixed ports on the loopback address. The
 * datagram is built as text, encoded in GBK and written at once, so its result is known on return.
 * The POST stays in UTF-8 and ends later, in a handler that logs and releases the reply.
 */
#include "device/mouse/CompanionNotice.h"

#include "QsLog.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextCodec>
#include <QUdpSocket>
#include <QUrl>

namespace CompanionNotice {

namespace {

QByteArray indentedJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString datagramJson(int type, const QString& text)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("text"), text);
    return QString::fromUtf8(indentedJson(object));
}

} // namespace

QByteArray datagram(int type, const QString& text)
{
    const QString json = datagramJson(type, text);
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    if (!gbk) {
        QLOG_WARN() << "no GBK codec: the companion datagram goes out in UTF-8";
        return json.toUtf8();
    }
    // Characters that GBK lacks are lost here without an error.
    return gbk->fromUnicode(json);
}

bool sendDatagram(int type, const QString& text)
{
    const QByteArray bytes = datagram(type, text);
    QUdpSocket socket;
    const qint64 sent = socket.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), DatagramPort);
    // Compared with the encoded size, not the text length; a failed write gives -1 and lands here
    // as well.
    if (sent != bytes.size()) {
        QLOG_WARN() << "companion datagram not sent:" << socket.errorString();
        return false;
    }
    QLOG_DEBUG() << datagramJson(type, text) + QStringLiteral(" Data sent to UDP server.");
    return true;
}

QNetworkReply* postVoiceText(QNetworkAccessManager* manager, const QString& text, const QString& serial)
{
    if (!manager)
        return nullptr;
    QJsonObject object;
    object.insert(QStringLiteral("cmd"), QStringLiteral("voicetext"));
    object.insert(QStringLiteral("data"), text);
    object.insert(QStringLiteral("snr"), serial);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(HttpPort);
    url.setPath(QStringLiteral("/api"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager->post(request, indentedJson(object));
    // The reply is also the connection's context, so the handler goes when the reply does. It runs
    // inside the reply's own signal, hence deleteLater instead of delete; callers must not keep
    // the returned pointer beyond that.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        if (reply->error() != QNetworkReply::NoError) {
            QLOG_DEBUG() << reply->errorString();
        } else {
            QLOG_DEBUG() << "voice post result: "
                         << QString::fromUtf8(QJsonDocument::fromJson(reply->readAll()).toJson());
        }
        reply->deleteLater();
    });
    return reply;
}

} // namespace CompanionNotice
