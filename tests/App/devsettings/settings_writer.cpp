// A program that writes its settings as the real one does, for the kill tests:
//   settings_writer write <appDir>   rewrites the device file k1.json and the
//                                    zoom level of quillet.ini, over and over
//   settings_writer start <appDir>   starts as the program does (settings, then
//                                    the device files), makes one settings write
//                                    and prints what it loaded and how long the
//                                    write took, as one JSON line
#include "config/Configurations.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "device/IDeviceLogic.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

class MouseLogic : public IDeviceLogic
{
public:
    BaseSetting* createSetting() override { return new MouseSetting(); }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    AppHelper::setAppDirForTesting(args.at(2));
    Configurations& settings = Configurations::instance();
    settings.init();
    DeviceConfigHelper* store = DeviceConfigHelper::instance();
    store->loadSettings();
    MouseLogic logic;

    if (args.at(1) == QLatin1String("write")) {
        BaseSetting* record = store->initDeviceSetting(QStringLiteral("k1"), &logic);
        std::printf("ready\n");
        std::fflush(stdout);
        // Every step changes both values, so each one writes both files, the
        // device file first.
        int size = record->translation_fontSize == 15 ? 24 : 15;
        QString zoom = settings.zoomLevel == QLatin1String("1.0") ? QStringLiteral("1.5") : QStringLiteral("1.0");
        for (;;) {
            record->setValue(QStringLiteral("translation_fontSize"), QVariant(size));
            settings.setZoomLevel(zoom);
            size = size == 15 ? 24 : 15;
            zoom = zoom == QLatin1String("1.0") ? QStringLiteral("1.5") : QStringLiteral("1.0");
        }
    }
    if (args.at(1) != QLatin1String("start"))
        return 2;

    const BaseSetting* loaded = store->allRecords().value(QStringLiteral("k1"));
    QJsonObject out;
    out.insert(QStringLiteral("fontSize"), loaded ? loaded->translation_fontSize : -1);
    out.insert(QStringLiteral("zoom"), settings.zoomLevel);
    settings.setZoomLevel(QStringLiteral("2.0"));
    // The last line of the output (the log's console copy goes there too).
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
