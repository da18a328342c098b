// The voice mice's partner portals: signed addresses of the AI tab and of the
// key-action pages, the preloaded page windows and the picture search.
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/KeyActionWindows.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "device/mouse/PartnerLinks.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/UpgradeHelper.h"

#include <QUrl>
#include <QWidget>

namespace {

// The models whose search page carries the portal's version parameter.
bool isVersionedPortal(int model)
{
    return model == 43 || model == 50 || model == 57;
}

// The search page of this model takes the device's serial number in its address.
const int kSerialPortalModel = 15;

} // namespace

// Facts and keys are gathered anew for each call, so the timestamp in the signed data is that of
// the call.
QString MouseDevice::buildPartnerUrl(const QString& url, const QString& customerCode)
{
    return PartnerLinks::portalAddress(url, customerCode, PartnerLinks::Facts::of(m_context),
                                       PartnerLinks::Keys::fromSettings(), UpgradeHelper::instance()->version());
}

// The key follows from the device model here, while buildPartnerUrl goes by the customer code.
QString MouseDevice::partnerQuery(const QString& url, bool longPress)
{
    return PartnerLinks::keyActionAddress(url, longPress, PartnerLinks::Facts::of(m_context),
                                          PartnerLinks::Keys::fromSettings());
}

// Pages are preloaded only for action "2", the kind openKeyActionPage shows in the main window.
// Both windows share one size.
void MouseDevice::preloadSearchPage()
{
    try {
        const QSize size = KeyActionWindows::screenShare(0.8, false);
        KeyAction* search = searchAction();
        if (search && search->action == QLatin1String("2")) {
            QLOG_DEBUG() << "mark:" << search->mark;
            QString address = search->url;
            const int m = model();
            if (isVersionedPortal(m)) {
                // Type and version are appended before signing, so signedAddress finds a "?" and
                // joins its own parameters with "&". The catalogue address must therefore have no
                // query yet.
                address = partnerQuery(
                    address + QStringLiteral("?type=mouse&v=%1").arg(UpgradeHelper::instance()->version()), false);
            } else if (m == kSerialPortalModel) {
                // The serial is percent-encoded to stay one parameter value; without a device it
                // is empty.
                const QString serial = m_context->device ? m_context->device->serialNumber() : QString();
                address += QStringLiteral("?serialstring=%1&customer=ovra&product=j47pro")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(serial)));
            }
            // For models outside the two branches the catalogue address is used unchanged and
            // unsigned.
            KeyActionWindows::preload(search, address, m_context, size);
        }
        KeyAction* translate =
            m_context && m_context->productInfo
                ? m_context->productInfo->keyAction(QStringLiteral("translateClick"))
                : nullptr;
        if (translate && translate->action == QLatin1String("2")) {
            KeyActionWindows::preload(translate, translate->url, m_context, size);
            QLOG_INFO() << QStringLiteral("预装载页面 - ") + translate->url;
        }
    }
    CATCH_REPORT_EXCEPTION
}

void MouseDevice::openPictureSearch(int mode, const QString& image)
{
    KeyAction* search = searchAction();
    if (!search) {
        QLOG_WARN() << "picture search: the product has no search page";
        return;
    }
    // Encoding keeps an "&" or "#" in the image value from ending the parameter: "a&b" becomes
    // "a%26b".
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(image));
    QString address;
    if (mode == 0)
        address = search->url + QStringLiteral("/picture?image=%1").arg(value);
    else if (mode == 1)
        address = search->url + QStringLiteral("?image=%1").arg(value);
    // Only the host is logged, which keeps the image value out of the log.
    QLOG_DEBUG() << "PoLeMarsk - Url: " + QUrl(address).host();
    if (QWidget* main = AppHelper::instance()->mainWidget())
        QMetaObject::invokeMethod(main, "changeToAiView", Qt::QueuedConnection, Q_ARG(QString, address));
}
