/*
 * Writes diagnostic reports about languages, devices, USB and Bluetooth into the logs folder. The
 * language, device and USB reports are built as one string and handed to writeDump(), which
 * returns the path, or an empty string on failure. The Bluetooth dump instead stays open during a
 * scan: the monitor's start signal opens it, its finish signal closes it, and bleFile() holds the
 * open file in between. A separate lookup at the end returns a context from the listener registry.
 */
#include "util/DiagnosticDumps.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/UiNames.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/BleDump.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "qui/control/Toast.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/SafeFile.h"
#include "util/TrContexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace DiagnosticDumps {

namespace {

const char kSeparator[] = "------------------------------";
// Where the online documents live; deployments may point elsewhere.
const char kLanguageDocKey[] = "/Setting/LanguageDocUrl";
const char kLanguageDocDefault[] = "https://docs.corvane.example/language-config";
const char kDeviceDocKey[] = "/Setting/DeviceDocUrl";
const char kDeviceDocDefault[] = "https://docs.corvane.example/device-config";

// An empty stored value counts as missing, so clearing the setting brings the fallback back.
QString setting(const char* key, const char* fallback)
{
    const QString value = Configurations::instance().value(QLatin1String(key)).toString();
    return value.isEmpty() ? QLatin1String(fallback) : value;
}

// mkpath() also succeeds when the folder already exists, so this can run before every dump.
bool makeFolder()
{
    if (QDir().mkpath(folder()))
        return true;
    QLOG_WARN() << QStringLiteral("dump folder cannot be made:") << folder();
    return false;
}

// The dump's one file, its earlier content replaced whole: written beside it
// and renamed into place, so a failed write leaves no half dump.
QString writeDump(const QString& fileName, const QString& text)
{
    if (!makeFolder())
        return QString();
    const QString path = folder() + QLatin1Char('/') + fileName;
    QString error;
    if (!SafeFile::write(path, text.toUtf8(), QIODevice::Text, &error)) {
        QLOG_WARN() << QStringLiteral("dump file cannot be written:") << path << error;
        return QString();
    }
    QLOG_INFO() << QStringLiteral("dump written:") << path;
    return path;
}

// "<code> - <name>" of every application language.
QStringList appLanguageLines()
{
    QStringList lines;
    // Text that is not a valid JSON array parses to an empty array, and the section then simply
    // has no lines.
    const QJsonArray list = QJsonDocument::fromJson(QUIHelper::appLanguagesJson().toUtf8()).array();
    for (const QJsonValue& entry : list) {
        const QJsonObject o = entry.toObject();
        lines << o.value(QLatin1String("languageCode")).toString() + QLatin1String(" - ") +
                     o.value(QLatin1String("languageName")).toString();
    }
    return lines;
}

// Works only for enums registered with Qt's meta-object system. Each key becomes one "name:value"
// line, in the order of declaration.
template <typename Enum> void writeEnum(QTextStream& out)
{
    const QMetaEnum e = QMetaEnum::fromType<Enum>();
    for (int i = 0; i < e.keyCount(); ++i)
        out << e.key(i) << ':' << e.value(i) << '\n';
}

// Owns the file of the running Bluetooth dump; null means that none is open, and the functions
// below use that as their only state.
std::unique_ptr<QFile>& bleFile()
{
    static std::unique_ptr<QFile> file;
    return file;
}

} // namespace

QString folder()
{
    return AppHelper::appDir() + QStringLiteral("/logs");
}

// Mixes fixed headings with live data: the document address, the application languages, both
// engine enums, the configured engines, and the parameter and setting rows.
QString languageConfigText()
{
    QString text;
    QTextStream out(&text);
    out << QStringLiteral("========语言配置文档======\n") << setting(kLanguageDocKey, kLanguageDocDefault)
        << '\n';
    out << QLatin1String(kSeparator) << QStringLiteral("\n\n");

    out << QStringLiteral("===== UI语言选项 ====== \n");
    for (const QString& line : appLanguageLines())
        out << line << '\n';
    out << QLatin1String(kSeparator) << QStringLiteral("\n\n");

    out << QStringLiteral("===== 引擎分类 EngineCatetory ====== \n");
    writeEnum<Engines::EngineCatetory>(out);
    out << '\n';
    out << QStringLiteral("===== 引擎种类 EngineType ====== \n");
    writeEnum<Engines::EngineType>(out);
    out << '\n';

    out << QStringLiteral("===== 系统中可用的引擎, 及其对应的AppId ====== \n");
    // An engine with description X, id a1 and type name T prints as X : key - "a1,T", with the id
    // and the type inside one pair of quotes.
    for (const EngineConfig* engine : Engines::instance()->engines())
        out << engine->desc << QStringLiteral(" : key - \"") << engine->appId << ','
            << engineTypeName(engine->type) << QStringLiteral("\"\n");
    out << '\n';

    out << QStringLiteral("===== 引擎参数 ====== \n");
    // The vector is a local copy of the pointers, so sorting it leaves the shared table alone
    // while the report gets the order that lessParam defines.
    QVector<Languages::LanguageParam*> rows = Languages::instance()->params().values().toVector();
    std::sort(rows.begin(), rows.end(), &Languages::lessParam);
    for (const Languages::LanguageParam* row : rows)
        out << row->toString() << '\n';
    out << QStringLiteral("\n\n");

    out << QStringLiteral("===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== \n");
    // Sorted in a local copy for the same reason, here by lessSetting.
    QVector<Languages::LanguageSetting*> settings = Languages::instance()->settings().values().toVector();
    std::sort(settings.begin(), settings.end(), &Languages::lessSetting);
    for (const Languages::LanguageSetting* s : settings)
        out << s->toString() << '\n';
    return text;
}

// Builds markdown, mostly fixed instructions. The parts that vary are the document address, the
// dictionary keys, the language lines and the text each device factory supplies about itself.
QString deviceConfigText()
{
    QString text;
    QTextStream out(&text);
    out << QStringLiteral("# 0. 配置文档\n");
    out << QStringLiteral("[>> 配置文档(语雀)](") << setting(kDeviceDocKey, kDeviceDocDefault)
        << QStringLiteral(")\n\n");
    out << QStringLiteral("# 1. 可配置项, 请根据情况选择\n")
        << QStringLiteral("1) 默认开启的, 需要配置在disableFunctions才能关闭功能或者UI\n")
        << QStringLiteral("2) 默认关闭的, 需要配置在enableFunctions才能开启功能或者UI\n")
        << QStringLiteral("3) 如果配置反了不会有效果\n\n");
    out << QStringLiteral("## 1.1 鼠标\n> 见文档, 以文档为准 \n") << QLatin1String(kSeparator)
        << QStringLiteral("\n\n");
    out << QStringLiteral("## 1.2 键值定制\nKeyAction {} \n见文档, 以文档为准\n") << QLatin1String(kSeparator)
        << QStringLiteral("\n\n");
    out << QStringLiteral("# 2. 国际化使用的Key\n")
        << QStringLiteral("1) 需要I18N的字符需要在函数TUI::initTranslations里初始化\n")
        << QStringLiteral("2) 在Json中填入key\n");
    // Only the keys are listed, since those are what a translator enters in the JSON; the
    // dictionary's values are left out.
    for (auto it = uiDictionary.constBegin(); it != uiDictionary.constEnd(); ++it)
        out << QStringLiteral("> ") << it.key() << '\n';
    out << QLatin1String(kSeparator) << QStringLiteral("\n\n");
    out << QStringLiteral("# 3. UI语言选项\n");
    for (const QString& line : appLanguageLines())
        out << line << '\n';
    out << QLatin1String(kSeparator) << QStringLiteral("\n\n");
    out << QStringLiteral("# 6. 设备创建工厂信息\n");
    for (IDeviceFactory* factory : IDeviceFactory::factories())
        out << factory->toMarkdown() << '\n';
    out << '\n';
    return text;
}

QString dumpLanguageConfig()
{
    return writeDump(QStringLiteral("语言配置.txt"), languageConfigText());
}

QString dumpDeviceConfig()
{
    return writeDump(QStringLiteral("设备配置.md"), deviceConfigText());
}

QString dumpUsbDevices()
{
    QString text;
    QTextStream out(&text);
    HidHelper::dumpHidDevices(0, 0, &out);
    out << '\n';
    // The stream is still alive when the string is read on the next line, so whatever it may hold
    // back is pushed out first.
    out.flush();
    return writeDump(QStringLiteral("当前Usb设备.log"), text);
}

void startBleDump()
{
    // The connections last as long as the monitor, so they are made once for the whole run.
    // Connecting on every call would make one scan open and close the dump several times.
    static bool connected = false;
    if (!connected) {
        connected = true;
        BlueToothMonitor* monitor = BlueToothMonitor::instance();
        QObject::connect(monitor, &BlueToothMonitor::startScan, monitor, [] { openBleDump(); });
        QObject::connect(monitor, &BlueToothMonitor::finishScan, monitor, [] { closeBleDump(); });
    }
    // Started after connecting, so a scan signal sent during the call is not missed.
    BlueToothMonitor::instance()->start(true);
}

QString openBleDump()
{
    // A scan that starts before the last one has finished ends the earlier dump first, so only one
    // file is open at a time.
    if (bleFile())
        closeBleDump();
    // Held locally until the open succeeds; on failure it is freed on return and no dump counts as
    // running.
    auto file = std::make_unique<QFile>();
    const QString name = QStringLiteral("当前蓝牙设备-%1.log")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss")));
    file->setFileName(folder() + QLatin1Char('/') + name);
    // The folder is made first, because opening a file does not create missing folders.
    if (!makeFolder() || !file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << QStringLiteral("dump file cannot be written:") << file->fileName() << file->errorString();
        return QString();
    }
    // The dump gets a plain pointer and bleFile() keeps the ownership. Moving the unique_ptr on
    // the next line does not move the QFile, so that pointer stays valid.
    BleDump::setDevice(file.get());
    bleFile() = std::move(file);
    QLOG_INFO() << QStringLiteral("BLE dump opened:") << bleFile()->fileName();
    return bleFile()->fileName();
}

void closeBleDump()
{
    // A finish signal with no dump open, for instance after a failed open, ends here and shows no
    // message.
    if (!bleFile())
        return;
    Toast::instance()->show(Toast::Info, TNotify::tr("蓝牙设备检索完成!"), 2000);
    // No writer touches the file once the dump no longer holds it.
    BleDump::setDevice(nullptr);
    QLOG_INFO() << QStringLiteral("BLE dump closed:") << bleFile()->fileName();
    bleFile()->close();
    // Destroyed last: the log line above still needs the file name, and the writer has to be
    // detached before the object goes.
    bleFile().reset();
}

QString bleDumpPath()
{
    return bleFile() ? bleFile()->fileName() : QString();
}

} // namespace DiagnosticDumps

// Answers only for an empty key, with the context of the last listener in the map's order. A
// non-empty key gives null, and so does an empty registry.
DeviceContext* lastListenerContext(const QString& key)
{
    if (!key.isEmpty())
        return nullptr;
    // The emptiness test comes first because last() must not be called on an empty map.
    IDeviceListener* last = listenerRegistry.locked(
        [](const DeviceKeyMap<IDeviceListener*>::Map& map) { return map.isEmpty() ? nullptr : map.last(); });
    return last ? last->context() : nullptr;
}
