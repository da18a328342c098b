#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class QSettings;

// The program's settings: the values of <appDir>/config/quillet.ini, read once by
// load(), plus two run-time flags that never reach the file. Members are public
// data for readers; every value the program changes has a setter that updates the
// member and writes its one key to the file at once. A few keys are read from the
// file on demand (value, contains, ignoreVersions).
//
// Each operation that touches the file opens its own QSettings and drops it before
// returning, so a write is on disk when the setter returns.
//
// Start-up's init() (log set-up, folder tree, word lists) runs load() first and
// lives beside it.
class Configurations
{
public:
    static Configurations& instance();

    // Reads every key into the record, the default where a key is absent. Reading
    // never creates the file.
    void load();
    // Start-up: load(), the log with its five destinations and the banner, the
    // folder tree, the word lists (Configurations_init.cpp).
    void init();

    // The stored value of a key, or an invalid QVariant when absent.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;

    // The versions the user chose to skip, each in brackets: "[1.2.0][1.3.1]".
    QString ignoreVersions() const;
    // Appends "[version]" (also when it is listed already); an empty version does nothing.
    void addIgnoreVersion(const QString& version);

    void setLanguage(const QString& value);
    void setAppServer(const QString& value);
    void setProxyServer(const QString& value);
    void setProxyList(const QString& value);
    void setProxyNameList(const QString& value);
    void setDefaultRecordPath(const QString& value);
    // Both tokens are stored protected for the current user, never in clear.
    void setTokens(const QString& accessToken, const QString& refreshToken);
    // The remote-desktop portal's token of the keyboard grant, stored protected
    // like the login tokens: it lets the next start type without asking.
    void setPortalRestoreToken(const QString& token);
    void setZoomLevel(const QString& value);
    void setCleanCache(bool value);
    void setFirstOpened(bool value);
    void setNoWss(bool value);
    void setIgnoreFirmwareUpgrade(bool value);
    void setVandolInit(bool value);

    // The settings file, <appDir>/config/quillet.ini, and the lock Qt takes to write it.
    static QString filePath();
    static QString lockPath();

    // The level number of a "/Setting/LogLevel" text: the first of off, fatal, error,
    // warn, info, debug found in it (any case, anywhere) gives 6..1; else 0 (trace).
    static int parseLogLevel(const QString& text);

    QString language;
    int logLevel = 0;
    int logFileMaxSizeM = 0;
    int logFileMaxNumber = 0;
    QString appServer;
    QString serverList;
    QString proxyServer;
    bool enableRawFileSave = false;
    int typingTimeout = 0;
    QString defaultRecordPath;
    bool enableDebugUI = false;
    bool disableBluetooth = false;
    int audioValidityTime = 0;
    int userArea = 0;
    QString edition;
    QString token1;
    QString token2;
    QString portalRestoreToken;
    int bufferSize = 0;
    int asrReconnectInterval = 0;
    bool isFirstOpened = false;
    bool cleanCache = false;
    bool audioFileTest = false; // run-time only: the developer's audio-file test runs
    bool audioFileDone = false; // run-time only: the test-file source played its file
    int webServerPort = 0;
    int restServerPort = 0;
    bool useWebServer = false;
    QString zoomLevel;
    // The browser's virtual host of the local pages (the folder <appDir>/assets/html).
    QString pageHost;
    QString proxyList;
    QString proxyNameList;
    bool noWss = false;
    bool vandolInit = false;
    bool ignoreFirmwareUpgrade = false;
    bool googleAsrUseProxy = false;
    // "host:port" of the Google speech service (/Engine/GoogleAsrEndpoint).
    QString googleAsrEndpoint;
    QString downloadIgnore;
    // The web domain of the speech vendor whose pages get the sign-in click
    // and the hidden logo; empty: no page is treated so.
    QString speechVendorDomain;
    // The host of the maker's user-agreement and privacy pages (/Setting/PolicyHost).
    QString policyHost;
    // The crash-report service ("http://<key>@<host>:<port>/<project>");
    // empty: crash reports stay in their database folder.
    QString crashReportDsn;
    // The proxy of the Google speech traffic when "/Debug/GoogleASRUseProxy" is on.
    QString googleAsrProxy;
    // Opens the browser's remote debugging port 9000.
    bool browserRemoteDebugging = false;

private:
    Configurations() = default;
    Configurations(const Configurations&) = delete;
    Configurations& operator=(const Configurations&) = delete;

    static QVariant valueOrDefault(QSettings& settings, const QString& key, const QVariant& defaultValue);
    void writeValue(const QString& key, const QVariant& value);
    // A setter's work: the member takes the value and its key is written.
    template <typename T> void set(T& member, const QString& key, const T& value)
    {
        member = value;
        writeValue(key, value);
    }
    // The keys in one open of the file.
    void writeValues(std::initializer_list<std::pair<QString, QVariant>> values);
};
