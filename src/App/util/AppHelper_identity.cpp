/*
 * Works out the machine's network identity, formats device serials, builds backend addresses and
 * checks the form of user text. The MAC and URL functions are thin: they fetch system or
 * configuration data and pass it to a variant that applies the rule to its arguments alone. The
 * text checks demand that the whole text matches, while the paging-key test accepts any piece.
 * Only the IPv4 list is remembered between calls, under its own mutex.
 */
#include "util/AppHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"

#include <QHostAddress>
#include <mutex>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace {

// Whole-text match: "$" alone would also accept a text that ends in a line feed.
bool matchesWhole(const QRegularExpression& re, const QString& text)
{
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == text.size();
}

} // namespace

QString AppHelper::macAddressOf(const QList<NetInterfaceInfo>& interfaces)
{
    QString address;
    for (const NetInterfaceInfo& info : interfaces) {
        // The first qualifying interface decides, even when it has no address.
        if (info.up && info.running && !info.loopBack) {
            address = info.hardwareAddress;
            break;
        }
    }
    // Covers both cases: no interface qualified, or the one that did has no address.
    if (address.isEmpty()) {
        QLOG_WARN() << "没有获取到有效的mac地址";
    }
    return address;
}

// Copies Qt's interfaces into plain records, keeping their order, because macAddressOf() lets the
// first match decide.
QString AppHelper::macAddress()
{
    QList<NetInterfaceInfo> infos;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        NetInterfaceInfo info;
        const auto flags = iface.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.loopBack = flags.testFlag(QNetworkInterface::IsLoopBack);
        info.hardwareAddress = iface.hardwareAddress();
        infos << info;
    }
    return macAddressOf(infos);
}

QString AppHelper::serialFromReport(const unsigned char* report)
{
    auto hex = [report](int i) {
        // Padded to two digits, so 0x0A gives "0a" and the serial keeps its length.
        return QStringLiteral("%1").arg(static_cast<uint>(report[i]), 2, 16, QLatin1Char('0'));
    };
    // Report bytes 2 to 7 holding 01 02 03 04 05 06 give "04030201-0605": each group is read from
    // its highest index down.
    return QStringLiteral("%1%2%3%4-%5%6").arg(hex(5), hex(4), hex(3), hex(2), hex(7), hex(6)).toUpper();
}

QString AppHelper::apiBaseUrl()
{
    // Read from the configuration on each call, so a changed setting applies to the next address
    // built.
    return apiBaseUrlOf(Configurations::instance().appServer);
}

QString AppHelper::apiBaseUrlOf(const QString& server)
{
    return serverBaseOf(server) + QStringLiteral("/api/");
}

QString AppHelper::serverBaseOf(const QString& server)
{
    QString host = server;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.contains(QLatin1String("://")))
        return host;
    return QStringLiteral("http://") + host;
}

bool AppHelper::isEmail(const QString& text)
{
    const QRegularExpression re(
        QStringLiteral("^[a-zA-Z0-9_.-]+@[a-zA-Z0-9-]+(\\.[a-zA-Z0-9-]+)*\\.[a-zA-Z0-9]{2,6}$"));
    return matchesWhole(re, text);
}

// Eleven digits: 1, a two-digit prefix from the listed ranges, then eight more. Prefix 53 passes,
// 54 does not.
bool AppHelper::isMobilePhone(const QString& text)
{
    const QRegularExpression re(
        QStringLiteral("^1(3\\d|4[5-9]|5[0-35-9]|6[567]|7[0-8]|8\\d|9[0-35-9])\\d{8}$"));
    return matchesWhole(re, text);
}

// Compiled once and shared; QRegularExpression matching is safe from many threads.
bool AppHelper::isInteger(const QString& text)
{
    // \A and \z bind to the very ends of the text, so the length check of matchesWhole() isn't
    // needed.
    static const QRegularExpression re(QStringLiteral("\\A-?[0-9]+\\z"));
    return re.match(text).hasMatch();
}

bool AppHelper::isDecimal(const QString& text)
{
    // Digits are required on both sides of the point: "-1.50" passes, ".5" and "5." do not.
    static const QRegularExpression re(QStringLiteral("\\A-?[0-9]+(\\.[0-9]+)?\\z"));
    return re.match(text).hasMatch();
}

// A substring test, so "page" and the empty text count as well; "PageIndex" does not, as case
// matters.
bool AppHelper::isPagingKey(const QString& key)
{
    return QStringLiteral("fromNe,pageIndex,pageSize,totalCount,pageCount,paged")
        .contains(key, Qt::CaseSensitive);
}

QStringList AppHelper::localIpv4Addresses()
{
    static std::mutex mutex;
    static QStringList addresses;
    // Held through the enumeration, so a second thread waits and then gets the finished list. An
    // empty result is not kept, so a call made before the network is up is repeated later.
    std::lock_guard<std::mutex> lock(mutex);
    if (!addresses.isEmpty())
        return addresses;

    const QNetworkInterface::InterfaceFlags plain = QNetworkInterface::IsUp | QNetworkInterface::IsRunning |
                                                    QNetworkInterface::CanBroadcast |
                                                    QNetworkInterface::CanMulticast;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const QString name = iface.humanReadableName().toLower();
        if (name.startsWith(QLatin1String("vmware network adapter")) ||
            name.startsWith(QLatin1String("npcap loopback adapter")))
            continue;
        // An exact comparison: an interface with any further flag, such as point-to-point, is left
        // out too.
        if (iface.flags() != plain)
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && ip.toString() != QLatin1String("127.0.0.1"))
                addresses << ip.toString();
        }
    }
    return addresses;
}
