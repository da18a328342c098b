#pragma once

#include "util/TableColumnConfig.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <mutex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWindow>

class QIODevice;
class QScreen;
class QWidget;
class IOsHelper;

// Process-wide services that belong to no single feature: the application folder
// and the files under it, the main window, screens, processes, small text and
// number helpers. One record reached through instance(); the stateless
// operations are static and can be reached through the instance as well.
//
// The class is split over several sources by topic:
//   AppHelper.cpp           instance, folders and files, text, numbers, tables
//   AppHelper_process.cpp   processes, OS version, cloud-desktop check
//   AppHelper_screen.cpp    main widget, screens, grabs, opening files
//   AppHelper_identity.cpp  device identity, base URL, text checks
//   AppHelper_rawdata.cpp   raw-data dump files
//   AppHelper_os.cpp        the operating-system helper accessor
class AppHelper
{
public:
    static AppHelper* instance();
    ~AppHelper();

    // --- Application folder and files -------------------------------------------------

    // The folder of the program file, forward slashes, no trailing slash. Every
    // data path is appDir() + a part starting with "/".
    static QString appDir();
    // Tests only: run against another folder; an empty path restores the real one.
    static void setAppDirForTesting(const QString& path);
    // appDir() read once and kept.
    static QString cachedAppDir();

    static void makeDir(const QString& path);
    static void makeAppDir(const QString& relative);
    // Removes appDir() + relative with everything below it; true when it does not
    // exist. Symbolic links are removed as links and never followed, also a link
    // named as the folder ("/cache/" removes the link cache, not what it points
    // to). An empty relative part (the application folder) is refused.
    static bool removeAppDir(const QString& relative);
    // The same on an absolute path.
    static bool removeDirRecursively(const QString& path);
    // Writes the bytes in the platform's text mode (CR LF on Windows, LF here),
    // replacing the file atomically. False, with the file left as it was, when
    // anything fails.
    static bool writeFile(const QString& path, const QByteArray& bytes);
    static void openLocalFile(const QString& path);

    static bool copyFile(const QString& from, const QString& to);
    static bool removeFile(const QString& path);
    static bool readTextFile(const QString& path, QString* text);
    static bool saveText(const QString& path, const QString& text);
    static bool loadTextList(const QString& path, QStringList* list);
    static bool saveTextList(const QString& path, const QStringList& list);
    // Creates a folder; a relative path (no leading "/" and no ":/") is taken
    // under appDir().
    static bool ensureAppFolder(const QString& path);
    // appDir() + relative when that file exists; else empty, with an error line
    // and a statistics error event.
    static QString resourcePath(const QString& relative);

    // Rows separated by ";", items by ","; empty items and rows without items skipped.
    static void parseNumberTable(const QByteArray& bytes, QList<QList<QVariant>>* rows);
    static bool loadNumberTable(const QString& path, QList<QList<QVariant>>* rows);
    static void numberTableToText(const QList<QList<QVariant>>& rows, QByteArray* bytes);
    static bool saveNumberTable(const QString& path, const QList<QList<QVariant>>& rows);

    // Columns of a data-bound table from appDir()/config/uiConfig/table/<fileName>.xml.
    static bool loadDataConfig(const QString& fileName, const QString& tableName,
                               QVector<TableColumnConfig>* columns);

    // --- Main window and screens ---------------------------------------------------------

    void setMainWidget(QWidget* widget);
    QWidget* mainWidget() const;
    // The screen under the point, or under the cursor; the primary screen when
    // no screen contains it (null only without any screen).
    static QScreen* screenAt(const QPoint* point = nullptr);
    // A null image when there is no screen.
    static QImage grabScreen(WId window, int x, int y, int width, int height);

    // --- Operating system and processes ---------------------------------------------------

    static bool isWindows11();
    // The rule behind isWindows11(): "Windows" in the product name (any case) and
    // a kernel version of at least 10.0.22000.
    static bool isWindows11(const QString& productName, const QString& kernelVersion);
    // Process id of the first process whose executable base name equals exeName
    // ignoring case; 0 when none.
    static quint32 findProcessId(const char* exeName);
    // Whether the cloud-desktop client owns the foreground window.
    static bool isCTYunForground();
    // A handle on the process (a pidfd on Linux), -1 on failure; the caller closes it.
    static int openProcess(quint32 pid);
    // Appends the top-level windows the desktop lists for the process.
    static void enumProcessWindows(quint32 pid, QList<WId>* handles);
    // Whether the desktop names the window as the foreground (active) one.
    static bool isForegroundWindow(WId handle);
    static QString envValue(const QString& name);
    static QString mysqlPath();

    // --- Text, numbers and identifiers ---------------------------------------------------

    static QString trimLeadingPunctuation(const QString& text);
    static QString removePunctuation(const QString& text);
    static QString join(const QStringList& list, const QString& separator);
    static QString joinInts(const QList<int>& list, const QString& separator);
    static QString queryValue(const QString& text, const QString& key);
    static QString textOrDefault(const QString& text, const QString& defaultText);
    static int intOrDefault(int value, int defaultValue);
    static double doubleOrDefault(double value, double defaultValue);
    static void fillIntIfNull(int* value, int replacement);
    static void cleanDouble(double* value, double defaultValue);
    static void assignIfEmpty(QString* text, const QString& value);

    // A random integer between min and max, each bound included or not.
    static double randomInt(int min, int max, bool includeMin, bool includeMax);
    static double randomFloat(double a, double b);
    static QStringList randomPoints(int n, double x, double y, double width, double height);
    static void seedRandom();
    static void sleepMs(int ms);

    // 36 characters, lower-case, hyphens, no braces.
    static QString createUuid();
    // The text's UTF-8 bytes xor'ed with the key's, read back as UTF-8.
    static QString xorWithKey(const QString& text, const QString& key);
    static QByteArray toUtf8(const QString& text);
    static QString fromUtf8(const QByteArray& bytes);

    int workMode() const;
    void setWorkMode(int mode);

    // --- Device identity, base URL and text checks (AppHelper_identity.cpp) --------------

    // What the MAC choice looks at of one network interface.
    struct NetInterfaceInfo
    {
        bool up = false;
        bool running = false;
        bool loopBack = false;
        QString hardwareAddress;
    };

    // Hardware address of the first up, running, non-loopback interface ("AA:BB:..."),
    // empty (with a warning) when there is none or it has no address.
    static QString macAddress();
    // The same rule on a given interface list, in the system's order.
    static QString macAddressOf(const QList<NetInterfaceInfo>& interfaces);
    // "%1%2%3%4-%5%6" of report bytes 5, 4, 3, 2, 7, 6 as upper-case hex (the report
    // holds at least 8 bytes).
    static QString serialFromReport(const unsigned char* report);
    // "http://<AppServer>/api/"; an AppServer setting with its own scheme keeps it.
    static QString apiBaseUrl();
    // The same rule for any backend host setting: "http://<server>/api/", or
    // "<server>/api/" when the setting names its own scheme ("https://host");
    // trailing "/" of the setting are dropped.
    static QString apiBaseUrlOf(const QString& server);
    // The backend host setting itself under the same rule: "http://<server>",
    // or the setting as it stands when it names its scheme; no trailing "/".
    static QString serverBaseOf(const QString& server);
    static bool isEmail(const QString& text);
    static bool isMobilePhone(const QString& text);
    // An optional "-" and decimal digits (0-9), nothing else.
    static bool isInteger(const QString& text);
    // isInteger, optionally followed by "." and decimal digits.
    static bool isDecimal(const QString& text);
    // Whether the key is a piece of "fromNe,pageIndex,pageSize,totalCount,pageCount,paged".
    static bool isPagingKey(const QString& key);
    // IPv4 addresses of the plain up/running/broadcast/multicast interfaces,
    // without two kinds of virtual adapter; kept after the first non-empty answer.
    static QStringList localIpv4Addresses();

    // --- Raw-data dump files (AppHelper_rawdata.cpp) -------------------------------------

    // Dumps of device audio under appDir()/record/rawdata, only while the setting
    // /Debug/EnableRawFileSave is on. Kind 0: compressed frames (".sbc"); kind 1: PCM
    // (".pcm"). The name is the caller's (the current time when empty); it is kept to
    // one plain file name inside the folder.
    enum RawDataKind { RawDataSbc = 0, RawDataPcm = 1 };
    void openRawDataFile(int kind, const QString& name);
    QIODevice* rawDataFile(int kind) const;
    qint64 writeRawData(int kind, const QByteArray& bytes);
    void closeRawDataFiles();
    void closeRawDataFile(int kind);
    bool hasRawDataFile(int kind) const;
    // The file name openRawDataFile uses for a kind and a caller's name.
    static QString rawDataFileName(int kind, const QString& name);

    // --- Operating-system helper (AppHelper_os.cpp) --------------------------------------

    // The process-wide operating-system helper (auto start, installed programs,
    // microphone, processes, keyboard hook).
    static IOsHelper* osHelper();
    // Tests: the helper osHelper() returns from now on (not owned); null
    // restores the platform's.
    static void setOsHelperForTesting(IOsHelper* helper);
    // Starts appDir() + relative as a detached process, unless the upgrader runs.
    static bool startProgram(const QString& relative);

private:
    AppHelper();
    AppHelper(const AppHelper&) = delete;
    AppHelper& operator=(const AppHelper&) = delete;

    QWidget* m_mainWidget = nullptr;
    int m_workMode = 0;
    // Open raw-data dump file of each kind, owned here; writers come from audio threads.
    QMap<int, QIODevice*> m_rawDataFiles;
    mutable std::mutex m_rawDataMutex;
};
