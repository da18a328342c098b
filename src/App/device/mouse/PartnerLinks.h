#pragma once

#include <QString>

#include <functional>
#include <optional>

class DeviceContext;

// The addresses of partner web portals that run inside the program: a device
// query (device, model, PC, time, action) in Base64 with an MD5 check code
// over it and the partner's key, in the format agreed with each partner. The
// keys and the bearer token are deployment settings ("/Partner/..."), never
// part of the program; a missing key signs with an empty one. Logs name the
// portal's host only: the query and the signed address carry device data.
//
// Pure apart from reading the settings and, in Facts::of, the clock and the
// PC's address; safe on any thread.
namespace PartnerLinks {

struct Keys
{
    QString fenDo;
    QString pexo;
    QString luMerrow;
    QString poLeMarsk;
    QString torMelda;
    QString model18;
    QString torMeldaToken;

    // The values of the "/Partner/..." settings now.
    static Keys fromSettings();
};

// What a query says of the device and the PC.
struct Facts
{
    QString serial;
    int model = 0;
    QString pcid;
    qint64 timestamp = 0;

    // The context's serial number and model, the PC's hardware address and
    // the time now (milliseconds since the epoch).
    static Facts of(const DeviceContext* context);
};

// "channel_id=01&device_id=..&model=..&pcid=..&timestamp=..[&token=..]&action=..";
// the token part only with a token. Values are percent-encoded where they
// would break the query ("&", "=", "#", ...).
QString deviceQuery(const Facts& facts, const QString& action,
                    const std::optional<QString>& token = std::nullopt);
// address + ("?" or "&") + "data=<Base64 of the query>&cc=<md5(data + key)>".
QString signedAddress(const QString& address, const QString& query, const QString& key);
// The AI tab of a product with a customer code (case-insensitive).
QString portalAddress(const QString& address, const QString& customerCode, const Facts& facts, const Keys& keys,
                      const QString& version);
// A key action's page, signed with the key of the device model's group.
QString keyActionAddress(const QString& address, bool longPress, const Facts& facts, const Keys& keys);
QString modelKey(int model, const Keys& keys);

// Tests: a fixed clock and PC address for Facts::of; empty ones restore the real.
void setClockForTesting(std::function<qint64()> clock);
void setPcIdForTesting(std::function<QString()> pcid);

} // namespace PartnerLinks
