/*
 * Collects what identifies a device at login and writes it into a request body. fromContext copies
 * the values out of the context, so the result stays usable after the context changes; addTo then
 * picks the parameters by which fields are filled.
 */
#include "logic/client/DeviceLoginInfo.h"

#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/Product.h"
#include "orm/http/HttpClient.h"
#include "util/UpgradeHelper.h"

namespace {

QString hexId(int id)
{
    // Not padded, unlike the ids in ConfigClient: 1452 gives "0x5ac" here and "0x05ac" there.
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

} // namespace

DeviceLoginInfo DeviceLoginInfo::fromContext(const DeviceContext& context)
{
    DeviceLoginInfo info;
    if (context.device) {
        info.sn = context.device->serialNumber();
        info.model = context.device->model();
        info.product = context.device->product;
    } else {
        // Set explicitly, because the member's default of 0 would otherwise be sent as a model.
        info.model = DeviceHardwareInfo::UnknownModel;
    }
    const Identification* identification = context.identification;
    if (identification && identification->isBle()) {
        info.uuid = identification->uuid;
        info.bleMac = context.device ? context.device->address : QString();
    } else {
        // An entry that accepts any ids (-1) names the device by its own.
        const DeviceHardwareInfo* device = context.device;
        // Vendor and product id are resolved separately, so an entry may fix one and take the
        // other from the device. With neither an entry nor a device the id is 0 and is sent as
        // "0x0".
        const int vid = identification && identification->vid >= 0 ? identification->vid
                                                                   : (device ? device->vendorId : 0);
        const int pid = identification && identification->pid >= 0 ? identification->pid
                                                                   : (device ? device->productId : 0);
        info.vid = hexId(vid);
        info.pid = hexId(pid);
    }
    info.platform = QStringLiteral("Windows");
    info.version = UpgradeHelper::instance()->version();
    return info;
}

void DeviceLoginInfo::addTo(HttpClient& client) const
{
    client.param(QStringLiteral("sn"), sn).param(QStringLiteral("model"), QString::number(model));
    // The uuid alone decides which pair is sent. Code that fills the fields by hand has to set
    // either uuid, or vid and pid with uuid left empty.
    if (!uuid.isEmpty())
        client.param(QStringLiteral("uuid"), uuid).param(QStringLiteral("bleMac"), bleMac);
    else
        client.param(QStringLiteral("vid"), vid).param(QStringLiteral("pid"), pid);
    client.param(QStringLiteral("platform"), platform)
        .param(QStringLiteral("product"), product)
        .param(QStringLiteral("version"), version)
        .param(QStringLiteral("category"), category);
}
