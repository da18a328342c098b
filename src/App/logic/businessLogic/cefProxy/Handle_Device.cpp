/*
 * Connects the "device/" request names to the functions that answer them, and answers the status,
 * product and serial number requests itself. A file-level object registers one lambda per route in
 * its constructor; a later request runs the lambda, which calls the matching function in
 * DeviceRoutes. Those functions share currentDevice, and nearly all of them start with
 * requireDevice or requireMouse. These gates write the error into the caller's result and return
 * null, so a caller that gets null just returns that result.
 */
#include "logic/businessLogic/cefProxy/Handle_Device.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "logic/businessLogic/cefProxy/DeviceRoutes.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/LogStat.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>

namespace {

// Nothing else refers to this object, yet removing it would remove the device routes. The product
// route also keeps a pointer to it, so it has to live as long as requests can arrive.
const Handle_Device handleDevice;

} // namespace

// Each lambda adapts the distributor's two-argument call to a plain function and drops the
// argument list; just the three setters pass the parameters on.
Handle_Device::Handle_Device()
{
    using namespace DeviceRoutes;
    IDistributor* routes = IDistributor::instance();
    const int kind = RouteKind::Query;
    routes->registerRoute(
        QStringLiteral("device/checkDeStatus"), QStringLiteral("一键检测设备状态"),
        [](QList<QVariant>*, Params*) { return checkStatus(); }, kind);
    // This one captures the object because productInfo needs its imageFileToBase64.
    routes->registerRoute(
        QStringLiteral("device/productInfo"), QStringLiteral("获取产品信息"),
        [this](QList<QVariant>*, Params*) { return productInfo(*this); }, kind);
    routes->registerRoute(
        QStringLiteral("device/mouse/dpiConfig"), QStringLiteral("获取灵敏度选项"),
        [](QList<QVariant>*, Params*) { return dpiConfig(); }, kind);
    routes->registerRoute(
        QStringLiteral("device/deviceSetting"), QStringLiteral("获取当前设备的设置"),
        [](QList<QVariant>*, Params*) { return deviceSetting(); }, kind);
    routes->registerRoute(
        QStringLiteral("device/setDeviceSetting"), QStringLiteral("设置当前设备的设置"),
        [](QList<QVariant>*, Params* params) { return setDeviceSetting(params); }, kind);
    routes->registerRoute(
        QStringLiteral("device/mouse/hardwareSetting"), QStringLiteral("获取鼠标的硬件设置"),
        [](QList<QVariant>*, Params*) { return hardwareSetting(); }, kind);
    routes->registerRoute(
        QStringLiteral("device/mouse/setHardwareSetting"), QStringLiteral("设置鼠标的硬件设置"),
        [](QList<QVariant>*, Params* params) { return setHardwareSetting(params); }, kind);
    routes->registerRoute(
        QStringLiteral("device/mouse/setFunctions"), QStringLiteral("灯光设置"),
        [](QList<QVariant>*, Params* params) { return setFunctions(params); }, kind);
    routes->registerRoute(
        QStringLiteral("device/serialNum"), QStringLiteral("获取设备序列号"),
        [](QList<QVariant>*, Params*) { return serialNumber(); }, kind);
}

// Decodes the picture and encodes it again as PNG in memory, so the page can treat the result as
// one format whatever the file was. QPixmap needs a running QGuiApplication, so call this while
// handling a request and not while globals are being built.
QString Handle_Device::imageFileToBase64(const QString& filePath) const
{
    const QPixmap pixmap(filePath);
    if (pixmap.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named here: a buffer has no file name from which Qt could choose one.
    if (!pixmap.save(&buffer, "PNG"))
        return QString();
    return QString::fromLatin1(png.toBase64());
}

namespace DeviceRoutes {

// A returned context has a non-null settings pointer, so callers use device->settings without a
// test. The productInfo, listener, logic and inner device pointers are not checked here and need
// their own test.
DeviceContext* requireDevice(CefResult& result)
{
    DeviceContext* device = currentDevice.get();
    if (device && device->settings)
        return device;
    QLOG_ERROR() << "No Device when get device setting";
    LogStat::Helper(4).stream() << "No Device when get device setting";
    result.setError(
        1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"), QStringLiteral("当前无设备!")),
        QString());
    return nullptr;
}

// Gives null when the logic object is absent or of another class. The context itself must not be
// null. After requireMouse has succeeded the result can be used untested.
MouseDevice* mouseLogic(DeviceContext* device)
{
    return qobject_cast<MouseDevice*>(device->logic);
}

// Two different failures end in null: without a device the text from requireDevice stands, and
// notMouseText is used just when there is a device of another kind.
DeviceContext* requireMouse(CefResult& result, const QString& notMouseText)
{
    DeviceContext* device = requireDevice(result);
    if (!device)
        return nullptr;
    // The type alone is not enough. The cast is tried too because the mouse routes dereference
    // mouseLogic(device) straight away.
    if (device->deviceType() != DeviceContext::Mouse || !mouseLogic(device)) {
        result.setError(1, notMouseText, QString());
        return nullptr;
    }
    return device;
}

CefResult checkStatus()
{
    // The page asks for "device/checkDeStatus"; REST clients see this name.
    CefResult result(QStringLiteral("device/checkStatus"));
    if (!requireDevice(result))
        return result;
    // Code 0, against the 1 set by requireDevice, tells the caller that a device is present.
    return result.setError(0, QStringLiteral("获取成功"), QStringLiteral("{}"));
}

// The text fields and the two main pictures are sent in every successful reply; the other
// pictures, the background colour, the buttons and the flags appear only when they are set.
CefResult productInfo(const Handle_Device& handler)
{
    CefResult result(QStringLiteral("device/productInfo"));
    DeviceContext* device = requireDevice(result);
    if (!device)
        return result;
    // Stands in when the device has no product record, so the page still gets the fixed keys. It
    // must outlive info, which may refer to it.
    ProductInfo empty;
    const ProductInfo& info = device->productInfo ? *device->productInfo : empty;

    QJsonObject object;
    object.insert(QStringLiteral("displayName"), info.displayName);
    object.insert(QStringLiteral("device"), info.device);
    object.insert(QStringLiteral("productDesc1"), info.productDesc1);
    object.insert(QStringLiteral("userManual"), info.userManual);
    object.insert(QStringLiteral("serviceImage"), info.serviceImage);
    object.insert(QStringLiteral("brandImage"), handler.imageFileToBase64(info.brandImage));
    object.insert(QStringLiteral("productImage"), handler.imageFileToBase64(info.productImage));
    // The test is on the path and not on the picture: an empty path drops the key, while a path
    // that does not load still sends the key with an empty string.
    const QList<QPair<const char*, QString>> optionalImages = {
        {"productTypeImage", info.productTypeImage},
        {"productMImage", info.productMImage},
        {"productTransImage", info.productTransImage},
        {"productAiImage", info.productAiImage},
    };
    for (const auto& image : optionalImages) {
        if (!image.second.isEmpty())
            object.insert(QLatin1String(image.first), handler.imageFileToBase64(image.second));
    }
    if (!info.backgroundColor.isEmpty())
        object.insert(QStringLiteral("backgroundColor"), info.backgroundColor);

    QLOG_DEBUG() << "buttons:" << info.buttons;
    // The buttons are stored as JSON text and sent as a real array. For example "[1,2]" becomes an
    // array of two numbers, while "{}" or broken text logs a warning and leaves the key out.
    if (!info.buttons.isEmpty()) {
        const QJsonDocument buttons = QJsonDocument::fromJson(info.buttons.toUtf8());
        if (buttons.isArray())
            object.insert(QStringLiteral("buttons"), buttons.array());
        else
            QLOG_WARN() << "buttons Failed to convert to QJsonArray.";
    }
    // A false flag leaves its key out instead of sending false.
    const QList<QPair<const char*, bool>> flags = {
        {"mKeyShortClick", info.mKeyShortClick},
        {"ledControl", info.ledControl},
        {"mKeyGoogleEngine", info.mKeyGoogleEngine},
    };
    for (const auto& flag : flags) {
        if (flag.second)
            object.insert(QLatin1String(flag.first), true);
    }
    return result.setError(0, QStringLiteral("获取成功"),
                           QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Goes round requireDevice on purpose of its reply: with no device it still succeeds, with model 0
// and an empty serial number, so callers must look at the values and not at the code.
CefResult serialNumber()
{
    CefResult result(QStringLiteral("device/serialNum"));
    QString serial;
    int model = 0;
    const DeviceContext* device = currentDevice.get();
    if (device && device->device) {
        serial = device->device->serialNumber();
        model = device->device->model();
    }
    QJsonObject object;
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("serialNum"), serial);
    return result.setSuccess(QStringLiteral("成功获取"),
                             QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace DeviceRoutes
