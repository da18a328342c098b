/*
 * Builds web addresses that carry facts about the device and a keyed digest of them. Facts come
 * from the device context and keys from the configuration; deviceQuery turns the facts into a
 * query text, and signedAddress encodes it, hashes it with the key and appends both results.
 * portalAddress chooses the key by customer code, keyActionAddress by device model. The only
 * shared state is the pair of test overrides, which the setters write and Facts::of reads under
 * one mutex.
 */
#include "device/mouse/PartnerLinks.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

#include <mutex>

namespace {

// A function-local static is built on first use, so the lock works even for callers that run
// during static initialisation.
std::mutex& seamMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::function<qint64()>& testClock()
{
    static std::function<qint64()> clock;
    return clock;
}
std::function<QString()>& testPcId()
{
    static std::function<QString()> pcid;
    return pcid;
}

QString setting(const char* key)
{
    return Configurations::instance().value(QLatin1String(key)).toString();
}

// The colon is exempt, so "AA:BB" stays as it is, while "a&b" becomes "a%26b" and cannot start a
// parameter of its own.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ":"));
}

bool is(const QString& code, const char* name)
{
    return code.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString hostOf(const QString& address)
{
    return QUrl(address).host();
}

} // namespace

namespace PartnerLinks {

Keys Keys::fromSettings()
{
    Keys keys;
    keys.fenDo = setting("/Partner/FenDoKey");
    keys.pexo = setting("/Partner/PexoKey");
    keys.luMerrow = setting("/Partner/LuMerrowKey");
    keys.poLeMarsk = setting("/Partner/PoLeMarskKey");
    keys.torMelda = setting("/Partner/TorMeldaKey");
    keys.model18 = setting("/Partner/Model18Key");
    keys.torMeldaToken = setting("/Partner/TorMeldaToken");
    return keys;
}

// Without a context or device, serial and model keep their defaults, but the PC id and the
// timestamp are still filled in.
Facts Facts::of(const DeviceContext* context)
{
    Facts facts;
    if (context && context->device) {
        facts.serial = context->device->serialNumber();
        facts.model = context->device->model();
    }
    std::function<qint64()> clock;
    std::function<QString()> pcid;
    {
        std::lock_guard<std::mutex> lock(seamMutex());
        // The overrides are copied under the lock and called after it is released, so one that
        // calls a setter cannot deadlock.
        clock = testClock();
        pcid = testPcId();
    }
    facts.pcid = pcid ? pcid() : AppHelper::macAddress();
    facts.timestamp = clock ? clock() : QDateTime::currentMSecsSinceEpoch();
    return facts;
}

// The parameter order is part of the signed text, so moving one changes the digest. A token that
// is present but empty still adds "&token="; an absent one adds nothing.
QString deviceQuery(const Facts& facts, const QString& action, const std::optional<QString>& token)
{
    // One arg() call: an encoded value holds "%2" or "%3" of its own.
    QString query = QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4")
                        .arg(encoded(facts.serial), QString::number(facts.model), encoded(facts.pcid),
                             QString::number(facts.timestamp));
    if (token)
        query += QStringLiteral("&token=") + encoded(*token);
    return query + QStringLiteral("&action=") + action;
}

QString signedAddress(const QString& address, const QString& query, const QString& key)
{
    const QString data = QString::fromLatin1(query.toUtf8().toBase64());
    // The digest covers the Base64 text followed by the key, not the address, so parameters put
    // into the address beforehand don't alter it.
    const QString cc = QString::fromLatin1(
        QCryptographicHash::hash((data + key).toLatin1(), QCryptographicHash::Md5).toHex());
    // "host/p" continues with "?data=", "host/p?v=1" with "&data=".
    const QChar separator = address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    const QString result = address + separator + QStringLiteral("data=%1&cc=%2").arg(data, cc);
    QLOG_DEBUG() << "partner link signed for" << hostOf(address);
    return result;
}

QString portalAddress(const QString& address, const QString& customerCode, const Facts& facts, const Keys& keys,
                      const QString& version)
{
    // This customer's address goes out unchanged, without device facts or a signature.
    if (is(customerCode, "J47"))
        return address;
    if (is(customerCode, "TorMelda")) {
        // Scrambled with the key before it is encoded; signed with it too.
        const QString query = deviceQuery(facts, QStringLiteral("click"), keys.torMeldaToken);
        return signedAddress(address, AppHelper::xorWithKey(query, keys.torMelda), keys.torMelda);
    }
    QString target = address;
    QString key;
    if (is(customerCode, "FenDo")) {
        key = keys.fenDo;
        // Adds the first "?" itself, so the address passed in must have no query; the signature
        // then follows with "&".
        target += QStringLiteral("?type=mouse&v=%1").arg(version);
    } else if (is(customerCode, "Pexo")) {
        key = keys.pexo;
    } else if (is(customerCode, "LuMerrow")) {
        key = keys.luMerrow;
    } else if (is(customerCode, "PoLeMarsk")) {
        key = keys.poLeMarsk;
    }
    return signedAddress(target, deviceQuery(facts, QStringLiteral("click")), key);
}

// The model alone decides the key for key-action pages, so a new model of a partner needs its case
// here. Models 43, 50 and 57 are also listed in MouseDevice_partner.cpp for the version parameter.
QString modelKey(int model, const Keys& keys)
{
    switch (model) {
    case 18:
        return keys.model18;
    case 21:
    case 24:
    case 44:
    case 74:
    case 75:
    case 285:
        return keys.pexo;
    case 32:
    case 49:
    case 52:
    case 55:
    case 56:
        return keys.luMerrow;
    case 43:
    case 50:
    case 57:
        return keys.fenDo;
    case 39:
        return keys.poLeMarsk;
    default:
        return QString();
    }
}

// The kind of press enters the signed query as its action, so a click and a long press get
// different digests even at the same timestamp.
QString keyActionAddress(const QString& address, bool longPress, const Facts& facts, const Keys& keys)
{
    const QString action = longPress ? QStringLiteral("longPress") : QStringLiteral("click");
    return signedAddress(address, deviceQuery(facts, action), modelKey(facts.model, keys));
}

// An empty function brings back the system clock, because Facts::of tests the override before
// calling it.
void setClockForTesting(std::function<qint64()> clock)
{
    std::lock_guard<std::mutex> lock(seamMutex());
    testClock() = std::move(clock);
}

void setPcIdForTesting(std::function<QString()> pcid)
{
    std::lock_guard<std::mutex> lock(seamMutex());
    testPcId() = std::move(pcid);
}

} // namespace PartnerLinks
