/*
 * Loads each factory's products from disk and matches connected devices against their
 * identification entries. loadProducts fills a catalogue in a fixed order, and match, supportsHid
 * and bleServiceUuid walk it in that order and stop at the first fit, so load order decides
 * between overlapping entries. A successful match leaves raw pointers into the catalogue in the
 * context, which is why a reload retires old catalogues instead of destroying them. Readers share
 * catalogueMutex; changing a catalogue needs it exclusively.
 */
#include "device/IDeviceFactory.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "WinRtBleDevice.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "util/AppHelper.h"

#include <QDebug>
#include <QDir>

#include <list>
#include <shared_mutex>

namespace {

// Listener threads match while the main thread may reload: readers share the
// lock, a (re)load of a catalogue takes it alone.
std::shared_mutex& catalogueMutex()
{
    static std::shared_mutex mutex;
    return mutex;
}

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

// Catalogues replaced by a reload. Contexts of devices that stay connected
// still point into them, so they live until exit.
std::list<ProductCatalogue>& retiredCatalogues()
{
    static std::list<ProductCatalogue> retired;
    return retired;
}

// The model rule: off for products made in create mode 1; else an unknown
// model fails, and a negative entry model takes any other.
bool modelRuleHolds(const ProductInfo& info, const Identification& entry, int deviceModel)
{
    // UnknownModel (99999) is refused even by an entry with model -1. With a known model 52,
    // entries with model -1 or 52 hold and one with 56 does not.
    if (info.deviceCreateMode == 1)
        return true;
    if (deviceModel == DeviceHardwareInfo::UnknownModel)
        return false;
    return entry.model < 0 || entry.model == deviceModel;
}

bool nameRuleHolds(const Identification& entry, const QString& deviceName)
{
    // The entry's name must contain the device's, not the reverse: a device "abc" fits the entry
    // "abc mouse". An empty name on either side holds.
    return entry.name.isEmpty() || entry.name.contains(deviceName, Qt::CaseInsensitive);
}

bool hidEntryAccepted(const Product& product, const Identification& entry, const DeviceHardwareInfo& device,
                      int deviceModel)
{
    // An entry with usage page 0 or below takes any page; the ids must be equal.
    return device.vendorId == entry.vid && device.productId == entry.pid &&
           (entry.usagePage <= 0 || entry.usagePage == device.usagePage) &&
           modelRuleHolds(product.info, entry, deviceModel) && nameRuleHolds(entry, device.product);
}

void recordMatchStep(DeviceContext* context, const Product& product, const Identification& entry,
                     int deviceModel)
{
    // A negative entry model is the generic fallback, so the check list says that no specific
    // model matched.
    if (entry.model < 0) {
        appendDeviceCheckItem(context,
                              LangHelper::getUIString(QStringLiteral("model_on_match"),
                                                      QStringLiteral("model没有匹配，最终使用通用产品")),
                              1);
        return;
    }
    const QString text =
        LangHelper::getUIString(QStringLiteral("model_match"), QStringLiteral("设备匹配上产品"));
    appendDeviceCheckItem(
        context,
        QStringLiteral("%1 : %2, model : %3").arg(text, product.info.device, QString::number(deviceModel)),
        1);
}

} // namespace

IDeviceFactory::IDeviceFactory()
{
    factories().append(this);
}

IDeviceFactory::~IDeviceFactory()
{
    factories().removeAll(this);
}

QVector<IDeviceFactory*>& IDeviceFactory::factories()
{
    // A function-local static is built on first use, so a factory constructed during static
    // initialisation can already register.
    static QVector<IDeviceFactory*> list;
    return list;
}

void IDeviceFactory::init() {}

QString IDeviceFactory::toMarkdown()
{
    ReadLock lock(catalogueMutex());
    QString out = QStringLiteral("## 工厂 : ") + name() + QLatin1Char('\n');
    int number = 0;
    for (const Product& product : products)
        out += QStringLiteral("### 产品 ") + QString::number(++number) + QLatin1Char('\n') +
               product.toMarkdown() + QLatin1Char('\n');
    return out;
}

QString IDeviceFactory::name()
{
    return QStringLiteral("Device");
}

bool IDeviceFactory::match(DeviceContext* context)
{
    if (!context || !context->device)
        return false;
    DeviceHardwareInfo& device = *context->device;
    // Read once, so that one scan judges all entries by the same model even if another thread sets
    // it meanwhile.
    const int deviceModel = device.model();

    // Held while the record's lock and, through recordMatchStep, the registry lock are taken. Code
    // that holds either of those must not call match, or two threads could wait for each other.
    ReadLock lock(catalogueMutex());
    for (Product& product : products) {
        for (Identification& entry : product.identifications) {
            bool accepted = false;
            if (entry.isBle()) {
                accepted = device.serviceUuid.contains(entry.uuid, Qt::CaseInsensitive) &&
                           modelRuleHolds(product.info, entry, deviceModel) &&
                           nameRuleHolds(entry, device.product);
                if (accepted)
                    qDebug() << "Hit BlueTooth Device " + entry.uuid + " :" + device.product + " , " +
                                    device.address;
            } else if (hidEntryAccepted(product, entry, device, deviceModel)) {
                accepted = true;
                recordMatchStep(context, product, entry, deviceModel);
            } else if (entry.ignore) {
                // Reached without any check of ids, name or model: a non-BLE ignore entry takes
                // whatever device comes this far, and its model overwrites the device's.
                accepted = true;
                device.setModel(entry.model);
            }
            if (accepted) {
                context->product = &product;
                context->productInfo = &product.info;
                context->identification = &entry;
                return true;
            }
        }
    }
    return false;
}

QString IDeviceFactory::bleServiceUuid(const WinRtBleDevice& device)
{
    ReadLock lock(catalogueMutex());
    for (const Product& product : products) {
        for (const Identification& entry : product.identifications) {
            if (entry.isBle() && device.name.contains(entry.name, Qt::CaseInsensitive))
                return entry.uuid;
        }
    }
    return QString();
}

bool IDeviceFactory::supportsHid(const HidDeviceEntry* entry)
{
    if (!entry)
        return false;
    ReadLock lock(catalogueMutex());
    for (const Product& product : products) {
        for (const Identification& id : product.identifications) {
            if (id.isBle())
                continue;
            if (id.ignore || (id.vid == entry->vendorId && id.pid == entry->productId &&
                              (id.usagePage < 0 || id.usagePage == entry->usagePage)))
                return true;
        }
    }
    return false;
}

IDeviceListener* IDeviceFactory::createListener(DeviceContext* context)
{
    if (!context || !context->device) {
        QLOG_WARN() << "createListener: no device in the context";
        return nullptr;
    }
    // Checked before the gaming flag, so a record with vendor or product id 0 gets the BLE
    // listener even when that flag is set.
    if (context->device->isBle())
        return new WinRtBleListener(context);
    if (context->device->isGameDevice())
        return new GameDevListener(context);
    return new HidDeviceListener(context);
}

void IDeviceFactory::loadProducts(const QString& folder)
{
    QDir dir(AppHelper::appDir() + QStringLiteral("/config/device/") + folder);
    if (!dir.exists())
        return;
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    ProductCatalogue loaded;
    QString common;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!entry.isDir())
            continue;
        // Held back until the loop is done, so that match tries its products after all specific
        // ones. Folders a, Common and z load as a, z, Common.
        if (entry.fileName().compare(QLatin1String("common"), Qt::CaseInsensitive) == 0) {
            common = entry.filePath();
            continue;
        }
        // A folder that yields no product is skipped and the rest still load.
        if (std::optional<Product> product = Product::load(entry.filePath()))
            loaded.push_back(std::move(*product));
    }
    if (!common.isEmpty()) {
        if (std::optional<Product> product = Product::load(common))
            loaded.push_back(std::move(*product));
    }
    // Taken only after the folders have been read, so matching threads wait just for the moves
    // below. Products are appended: a second load without emptying the catalogue would list them
    // twice.
    WriteLock lock(catalogueMutex());
    for (Product& product : loaded)
        products.push_back(std::move(product));
}

void initAllFactories()
{
    for (IDeviceFactory* factory : IDeviceFactory::factories())
        factory->init();
}

void reloadAllFactories()
{
    {
        // The inner scope ends before init runs: an init that calls loadProducts takes this lock
        // again, and a thread must not relock a shared_mutex it already holds.
        WriteLock lock(catalogueMutex());
        for (IDeviceFactory* factory : IDeviceFactory::factories())
            retiredCatalogues().push_back(std::exchange(factory->products, ProductCatalogue()));
    }
    initAllFactories();
}

bool isKnownBleDevice(const QString& deviceName, const QString& serviceText)
{
    ReadLock lock(catalogueMutex());
    for (IDeviceFactory* factory : IDeviceFactory::factories()) {
        for (const Product& product : factory->products) {
            if (product.getIdentify(deviceName, serviceText))
                return true;
        }
    }
    return false;
}
