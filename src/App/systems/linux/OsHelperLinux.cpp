/*
 * Serves the application's requests to a Linux desktop by passing each to the helper that knows
 * the answer: the settings store, the startup link, desktop entries, pactl, the process list or
 * the keyboard hook. Auto start lives in two places, a stored value and a link; turning it on
 * needs one of them to hold, turning it off needs both gone. The data folders flow from dataDirs
 * into applicationDirs and iconFile, and installedSoftware draws on both. The microphone checks
 * hand a single Pactl::Check from question to question, so these share one time limit. The object
 * itself keeps nothing but the program path.
 */
#include "systems/linux/OsHelperLinux.h"

#include "systems/KeyboardHook.h"
#include "systems/Processes.h"
#include "systems/ShortcutManager.h"
#include "systems/linux/DesktopEntry.h"
#include "systems/linux/Pactl.h"
#include "systems/linux/SettingsStore.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "qui/control/Toast.h"
#include "util/ErrorReport.h"
#include "util/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Toasts belong to the main thread.
void toast(int type, const QString& text)
{
    // Without an application object there is no event loop to show a toast in, so the message is
    // dropped.
    if (!QCoreApplication::instance())
        return;
    // Type and text are captured by value, so the lambda stays valid even when it runs after the
    // caller has returned.
    MainThread::run([type, text] { Toast::instance()->show(type, text, 2000); });
}

// Names the auto-start value in the store. Writing, reading back and removing all take the name
// from here and so agree on it.
QString applicationName()
{
    return QCoreApplication::applicationName();
}

// The value as it is on disk now, read through a fresh settings object.
QString storedRunValue()
{
    return SettingsStore::open(OsHelperLinux::runKeyPath())->value(applicationName()).toString();
}

// The capture source the sound server gives us by default; empty when there
// is none, or when the default is only the monitor of an output, which is what
// the server falls back to on a machine without a microphone.
QString defaultCaptureSource(Pactl::Check& check)
{
    const Pactl::Result source = check.run({QStringLiteral("get-default-source")});
    // pactl ends its answer with a line break. Left in place, it would defeat the suffix test
    // below and the later comparison with listed names.
    const QString name = source.output.trimmed();
    if (!source.ok || name.endsWith(QLatin1String(".monitor")))
        return QString();
    return name;
}

// Makes a bare program name absolute through PATH. A text with a slash already is a path and stays
// as it is, and a name that PATH does not hold comes back unchanged, so a non-empty input never
// turns empty.
QString executablePath(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

} // namespace

// Nothing here keeps the pointer: the object belongs to the caller.
IOsHelper* createPlatformOsHelper()
{
    return new OsHelperLinux;
}

OsHelperLinux::OsHelperLinux(const QString& programPath) : m_programPath(programPath) {}

OsHelperLinux::~OsHelperLinux()
{
    unregisterKeyHandler(QString());
}

// The three key calls go straight to KeyboardHook, which holds the handlers and the pause state
// outside of this object; they are therefore shared between instances.
void OsHelperLinux::registerKeyHandler(const QString& name, KeyHandler handler)
{
    KeyboardHook::registerHandler(name, std::move(handler));
}

void OsHelperLinux::unregisterKeyHandler(const QString& name)
{
    KeyboardHook::unregisterHandler(name);
}

void OsHelperLinux::setKeyHookPaused(bool paused)
{
    KeyboardHook::setPaused(paused);
}

// Serves here as a name for SettingsStore::open and involves no registry. Reading, writing and
// removing must use the same text, or they would look in different places.
QString OsHelperLinux::runKeyPath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString OsHelperLinux::programPath() const
{
    const QString path = m_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_programPath;
    return QDir::toNativeSeparators(path);
}

// For the path /opt/app/run the result is "/opt/app/run" -h, quotes included. setAutoStart
// compares the stored value with this whole text, so after the program has moved the old value
// counts as different and is written anew.
QString OsHelperLinux::runValue() const
{
    // Quoted: a path with blanks is ambiguous to whatever splits the command.
    return QLatin1Char('"') + programPath() + QStringLiteral("\" -h");
}

// Enabling writes the value and the link, looks at both again and succeeds when at least one is
// there. Disabling succeeds only when neither is left, because isAutoStart takes either one as
// enabled. notify decides only whether a toast tells the outcome; the result is the same without
// it.
bool OsHelperLinux::setAutoStart(bool enable, bool notify)
{
    try {
        const QString name = applicationName();
        const QString stored = storedRunValue();
        const QString path = programPath();
        if (enable) {
            const QString value = runValue();
            bool registered = true;
            // When the stored value is already right nothing is written, and registered keeps its
            // initial true.
            if (stored != value) {
                {
                    // The inner block ends this settings object before the value is read back, so
                    // the check below sees what was really stored and not what this object holds
                    // in memory.
                    auto settings = SettingsStore::open(runKeyPath());
                    settings->setValue(name, value);
                    settings->sync();
                }
                registered = storedRunValue() == value;
                if (!registered) {
                    QLOG_DEBUG() << "[setAutoStart] Failed to add setting ";
                }
            }
            // Done even when the stored value was already right, so that a link the user deleted
            // is asked for again.
            ShortcutManager::create(path.toStdWString(), L"-h");
            const bool linked = ShortcutManager::exists();
            if (!linked) {
                QLOG_DEBUG() << "[setAutoStart] StartupLink doesn't exist!";
            }
            if (registered || linked) {
                if (notify)
                    toast(Toast::Info, LangHelper::getUIString(QStringLiteral("zqdszcg"),
                                                               QStringLiteral("自启动设置成功")));
                QLOG_TRACE() << "[setAutoStart] setting:" << runKeyPath() << ", path :" << path
                             << ",application_name:" << name;
                return true;
            }
            if (notify)
                toast(Toast::Error, LangHelper::getUIString(
                                        QStringLiteral("zqdszsb"),
                                        QStringLiteral("自启动设置失败, 请检测设置是否被系统软件拦截")));
            return false;
        }

        {
            // Scoped like the write above: the removal is synced and this object is gone before a
            // new one looks for the value.
            auto settings = SettingsStore::open(runKeyPath());
            settings->remove(name);
            settings->sync();
        }
        ShortcutManager::remove();
        // Asks for the key and not for its text: a value left behind as an empty string still
        // counts as not removed.
        const bool unregistered = !SettingsStore::open(runKeyPath())->contains(name);
        if (!unregistered) {
            QLOG_DEBUG() << "[setAutoStart] Failed to remove setting ";
        }
        const bool linkGone = !ShortcutManager::exists();
        if (!linkGone) {
            QLOG_DEBUG() << "[setAutoStart] Failed to remove startup link!";
        }
        if (unregistered && linkGone) {
            if (notify)
                toast(Toast::Info,
                      LangHelper::getUIString(QStringLiteral("zdgqxcg"), QStringLiteral("自启动取消成功")));
            QLOG_TRACE() << "[setAutoStart] remove setting:" << runKeyPath() << ", application_name:" << name;
            return true;
        }
        if (notify)
            toast(Toast::Error,
                  LangHelper::getUIString(QStringLiteral("zqdqxsb"),
                                          QStringLiteral("自启动取消失败, 请检测设置是否被系统软件拦截")));
        return false;
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

bool OsHelperLinux::isAutoStart()
{
    try {
        // Text for another program path counts too; only setAutoStart compares the value with
        // runValue. The link is looked at only when the store holds no value.
        if (!storedRunValue().isEmpty())
            return true;
        return ShortcutManager::exists();
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

QStringList OsHelperLinux::dataDirs()
{
    QStringList roots;
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // The XDG rules have relative paths ignored, so a relative value is treated like an unset one.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    roots << dataHome;
    QString dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    // The defaults replace only an unset or empty variable. One that holds nothing but relative
    // entries adds no system folder at all.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            roots << dir;
    }
    QStringList dirs;
    for (QString root : qAsConst(roots)) {
        // The slashes go before the duplicate test, so "/usr/share/" and "/usr/share" count as one
        // folder, which keeps its earlier place in the order. The size test leaves a lone "/"
        // intact.
        while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
            root.chop(1);
        if (!dirs.contains(root))
            dirs << root;
    }
    return dirs;
}

QStringList OsHelperLinux::applicationDirs()
{
    QStringList dirs;
    // The folders need not exist; one that does not simply yields no files in installedSoftware.
    for (const QString& root : dataDirs())
        dirs << root + QStringLiteral("/applications");
    return dirs;
}

QString OsHelperLinux::iconFile(const QString& icon)
{
    // An absolute path is returned without a look at the disk, so the caller may get a path to a
    // file that does not exist.
    if (icon.isEmpty() || QDir::isAbsolutePath(icon))
        return icon;
    // A relative path is no icon name. Joined to the folders below, it could lead out of the icon
    // theme.
    if (icon.contains(QLatin1Char('/')))
        return QString();
    static const char* const sizes[] = {"64x64", "96x96", "128x128", "256x256", "48x48",
                                        "32x32", "24x24", "22x22",   "16x16"};
    // The folder's rank beats the icon's size: a 16x16 icon in the first data folder is taken
    // before a 64x64 one in the second.
    for (const QString& root : dataDirs()) {
        // Nine sizes with two suffixes, one scalable file and three pixmaps make 22 file tests for
        // each data folder that lacks the icon.
        QStringList candidates;
        for (const char* size : sizes) {
            const QString folder = QStringLiteral("%1/icons/hicolor/%2/apps/").arg(root, QLatin1String(size));
            candidates << folder + icon + QStringLiteral(".png") << folder + icon + QStringLiteral(".xpm");
        }
        candidates << root + QStringLiteral("/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg");
        for (const char* suffix : {".png", ".xpm", ".svg"})
            candidates << root + QStringLiteral("/pixmaps/") + icon + QLatin1String(suffix);
        for (const QString& candidate : qAsConst(candidates)) {
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return QString();
}

// Turns each visible desktop entry into a name, a full command line, a working folder and an icon.
// An exception ends the walk, and the entries gathered until then are still returned.
QVector<SoftwareInfo> OsHelperLinux::installedSoftware()
{
    QVector<SoftwareInfo> list;
    try {
        const QString locale = QLocale::system().name();
        QSet<QString> seen; // desktop-file IDs: the first folder that has one wins
        for (const QString& dir : applicationDirs()) {
            QStringList files;
            QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            // The iterator promises no order. Sorting keeps the list the same from run to run, and
            // also decides which file wins when two in one folder share an ID, as a/b.desktop and
            // a-b.desktop do.
            files.sort();
            for (const QString& file : qAsConst(files)) {
                // The part below the folder, with dashes for slashes:
                // /usr/share/applications/kde/foo.desktop becomes kde-foo.desktop. The 1 skips the
                // slash after the folder.
                QString id = file.mid(dir.size() + 1);
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id))
                    continue;
                // Marked before the entry is read, so a user's copy that says Hidden or NoDisplay
                // also suppresses the system's entry of the same ID instead of letting it show
                // through.
                seen.insert(id);

                DesktopEntry entry;
                if (!entry.load(file))
                    continue;
                if (entry.string(QStringLiteral("Type")) != QLatin1String("Application") ||
                    entry.boolean(QStringLiteral("Hidden")) || entry.boolean(QStringLiteral("NoDisplay")))
                    continue;
                const QString tryExec = entry.string(QStringLiteral("TryExec"));
                // TryExec names a program that has to be present for the entry to make sense. The
                // entry is dropped only when neither the PATH search nor the file itself turns out
                // executable.
                if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
                    !QFileInfo(tryExec).isExecutable())
                    continue;
                const QString name = entry.localeString(QStringLiteral("Name"), locale);
                // The whole command, which Processes::startCommand starts: the
                // program alone would not be "sh -c ...", "env X=1 app" or
                // "flatpak run ...".
                QStringList exec = entry.execArguments();
                // Only the program is made absolute, the arguments stay: "app --new" becomes
                // "/usr/bin/app --new" when PATH finds it there. The test is needed because
                // first() must not be called on an empty list.
                if (!exec.isEmpty())
                    exec.first() = executablePath(exec.first());
                const QString path = DesktopEntry::commandLine(exec);
                if (name.isEmpty() || path.isEmpty())
                    continue;
                if (name.contains(QLatin1String("Development Kit")) ||
                    name.contains(QLatin1String("Visual C")))
                    continue;
                // Without an icon of its own the program shows its file's icon.
                QString icon = iconFile(entry.string(QStringLiteral("Icon")));
                if (icon.isEmpty())
                    icon = exec.first();
                list.append({name, path, entry.string(QStringLiteral("Path")), icon});
            }
        }
    }
    CATCH_REPORT_EXCEPTION
    return list;
}

// False also stands for "unknown": no server, no capture source and an unreadable answer all end
// there. True needs the mute switch on or a volume of zero. Up to four questions go out, all on
// the one time limit of check.
bool OsHelperLinux::IsMicrophoneMuted()
{
    try {
        QLOG_DEBUG() << "IsMicrophoneMuted"
                     << " Started!";
        Pactl::Check check;
        if (!check.run({QStringLiteral("info")}).ok) {
            QLOG_DEBUG() << "Failed to create device enumerator";
            return false;
        }
        const QString name = defaultCaptureSource(check);
        if (name.isEmpty()) {
            QLOG_DEBUG() << "Failed to get default audio endpoint";
            return false;
        }
        // The ok flag needs no test here, since output without a "Mute:" line already gives -1.
        const int mute = Pactl::parseMute(check.run({QStringLiteral("get-source-mute"), name}).output);
        if (mute < 0) {
            QLOG_DEBUG() << "Failed to get mute status";
            return false;
        }
        if (mute == 1)
            return true;
        const double volume =
            Pactl::parseVolume(check.run({QStringLiteral("get-source-volume"), name}).output);
        if (volume < 0) {
            QLOG_DEBUG() << "Failed to get current volume";
            return false;
        }
        QLOG_DEBUG() << "Current Volume: " << volume;
        QLOG_DEBUG() << "IsMicrophoneMuted"
                     << " Stop!";
        // The exact comparison is sound: a pactl value of 0 divided by 65536 is precisely 0.0,
        // while 1 is already above it. parseVolume gives the loudest channel, so one silent
        // channel is not enough.
        return volume == 0.0;
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

bool OsHelperLinux::CheckMicrophonePermission()
{
    try {
        // The sound server takes our connection and has a capture source to
        // give us: what opening the default input device proves elsewhere.
        Pactl::Check check;
        const QString name = defaultCaptureSource(check);
        if (name.isEmpty())
            return false;
        // A default name alone is not enough; the server must also list a source of that name.
        const Pactl::Result sources =
            check.run({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
        if (!sources.ok)
            return false;
        for (const QString& line : sources.output.split(QLatin1Char('\n'))) {
            // The columns are separated by tabs, the index first and the name second. The empty
            // text after the last line break has one field and fails the size test.
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() > 1 && fields.at(1) == name)
                return true;
        }
        return false;
    }
    CATCH_REPORT_EXCEPTION
    // A check that failed proves nothing: no permission.
    return false;
}

bool OsHelperLinux::isAudioServiceRunning()
{
    try {
        const Pactl::Result info = Pactl::Check().run({QStringLiteral("info")});
        // started is false when pactl could not be launched. A server that ran out of time has
        // started true but ok false, and so reaches the second test.
        if (!info.started) {
            QLOG_DEBUG() << "无法打开服务控制管理器";
            return false;
        }
        if (!info.ok) {
            QLOG_DEBUG() << "Windows Audio 服务未运行";
            return false;
        }
        QLOG_DEBUG() << "Windows Audio 服务正在运行";
        return true;
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

bool OsHelperLinux::hasRegistryValues(const QString& path)
{
    try {
        const int count = SettingsStore::open(path)->allKeys().size();
        if (count > 0) {
            QLOG_DEBUG() << "value count" << count;
            return true;
        }
        return false;
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

bool OsHelperLinux::isProcessRunning(const QString& text)
{
    try {
        // findByName gives 0 when nothing matches, and the upper and lower case of the name must
        // agree.
        return Processes::findByName(text, Qt::CaseSensitive) != 0;
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

std::optional<QRect> OsHelperLinux::caretRect()
{
    // Neither the X protocol nor the toolkits publish the caret of another
    // client; callers keep their windows where they are.
    return std::nullopt;
}
