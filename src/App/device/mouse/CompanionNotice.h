#pragma once

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The notices for the companion programs of some mice, local services on
// this computer outside Corvane: a UDP datagram (AI search, whole text) and an
// HTTP POST (whole text). Their ports are fixed by those programs.
namespace CompanionNotice {

constexpr quint16 DatagramPort = 9013;
constexpr quint16 HttpPort = 10668;

// Qt's indented JSON of {"type": type, "text": text}, encoded in GBK.
QByteArray datagram(int type, const QString& text);
// Sends the datagram to 127.0.0.1 from a socket of its own, in any thread;
// false, with a log line, when the system refused it. Nobody listening is not
// detected.
bool sendDatagram(int type, const QString& text);

// POST http://127.0.0.1:10668/api, Content-Type application/json, body the
// indented JSON {"cmd": "voicetext", "data": text, "snr": serial} in UTF-8.
// The reply is logged (its error, or "voice post result: " and its object)
// and released when it finishes; the manager's thread needs an event loop.
QNetworkReply* postVoiceText(QNetworkAccessManager* manager, const QString& text, const QString& serial);

} // namespace CompanionNotice
