/*
 * Loads the program's settings from an INI file into public members and writes changed values back
 * key by key. load() fills the members through three local readers that turn a stored value into a
 * text, a number or a flag, with a default where the key is absent; until it has run, the members
 * hold only their initial values. The setters change the member first and then go through
 * writeValues(), which opens the file, sets the keys and syncs. Tokens are clear in memory and
 * protected on disk, so they pass through loadToken() and storedToken() on the way.
 */
#include "config/Configurations.h"

#include "QsLog.h"
#include "config/language/LanguageNameMaps.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/StaleLock.h"
#include "util/crypto/TokenProtector.h"

#include <QSettings>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

// Build settings: the maker's servers and the online document viewer. A build for
// another deployment passes its own with -D.
#ifndef CORVANE_DEFAULT_APP_SERVER
#define CORVANE_DEFAULT_APP_SERVER "app.corvane.example"
#endif
#ifndef CORVANE_DEFAULT_SERVER_LIST
#define CORVANE_DEFAULT_SERVER_LIST "app.corvane.example;app2.corvane.example;app3.corvane.example"
#endif
#ifndef CORVANE_DEFAULT_POLICY_HOST
#define CORVANE_DEFAULT_POLICY_HOST "www.corvane.example"
#endif
#ifndef CORVANE_DEFAULT_DOWNLOAD_IGNORE
#define CORVANE_DEFAULT_DOWNLOAD_IGNORE "view.officeapps.live.com"
#endif

namespace {

// UTF-8 both ways: a hand-edited file with a Chinese record folder reads right, and
// other readers of the file see the text rather than Qt's \x escapes (which still
// read back).
std::unique_ptr<QSettings> openFile()
{
    auto settings = std::make_unique<QSettings>(Configurations::filePath(), QSettings::IniFormat);
    // The codec has to be set before the first value is read or written, as QSettings decodes with
    // it.
    settings->setIniCodec("UTF-8");
    return settings;
}

const QString kToken1 = QStringLiteral("/User/Token1");
const QString kToken2 = QStringLiteral("/User/Token2");
const QString kPortalRestoreToken = QStringLiteral("/Setting/PortalRestoreToken");
const QString kIgnoreVersions = QStringLiteral("/UserSetting/IgnoreVersions");

// A value with an unquoted "," reads back as a list; the settings are texts.
QString textOf(const QVariant& value)
{
    // A hand-written ZoomLevel=0.0,-0.5 arrives as the list "0.0", "-0.5" and is joined back to
    // "0.0,-0.5"; toString() on a list of two would give an empty text.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Tokens on disk are protected; a plain (hand-written) one is used as it is and
// protected at the next write.
QString loadToken(const QString& key, const QString& stored)
{
    // No token is a normal state, so it returns before unprotect() and logs nothing.
    if (stored.isEmpty())
        return QString();
    QString plain;
    QString why;
    switch (TokenProtector().unprotect(stored, &plain, &why)) {
    case TokenProtector::Result::Ok:
        return plain;
    case TokenProtector::Result::NotProtected:
        QLOG_INFO() << "settings:" << key << "is stored unprotected; it is protected when it is next written";
        return stored;
    case TokenProtector::Result::Failed:
        break;
    }
    // Only the result is empty: the stored text stays in the file until the token is next written.
    // The log names the key and the reason, not the token.
    QLOG_WARN() << "settings:" << key << "cannot be unprotected, taken as empty:" << why;
    return QString();
}

QString storedToken(const QString& key, const QString& plain)
{
    // An empty token is stored as an empty text, which overwrites the token saved before.
    if (plain.isEmpty())
        return QString();
    QString stored;
    QString why;
    if (!TokenProtector().protect(plain, &stored, &why)) {
        // Never fall back to clear text: the user signs in again at the next start.
        REPORT_ERROR() << "settings:" << key << "cannot be protected and is not stored:" << why;
        return QString();
    }
    return stored;
}

} // namespace

Configurations& Configurations::instance()
{
    // Built at the first call, with the members at their initial values; it does not call load()
    // itself.
    static Configurations configurations;
    return configurations;
}

QString Configurations::filePath()
{
    return AppHelper::appDir() + QStringLiteral("/config/quillet.ini");
}

QString Configurations::lockPath()
{
    // This must stay the name QSettings gives its own lock file, or clearIfDead() would look at
    // the wrong file and leave the stale lock in place.
    return filePath() + QStringLiteral(".lock");
}

int Configurations::parseLogLevel(const QString& text)
{
    static const char* const words[] = {"off", "fatal", "error", "warn", "info", "debug"};
    // Counts down alongside the words, so their order decides the result: "Warning" passes off,
    // fatal and error and matches "warn" at 3. With two words in the text the earlier in the array
    // wins, so "debug error" gives 4.
    int level = 6;
    for (const char* word : words) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return level;
        --level;
    }
    return 0;
}

QVariant Configurations::valueOrDefault(QSettings& settings, const QString& key, const QVariant& defaultValue)
{
    // Only an absent key gets the default. A key that is present but empty keeps its empty value,
    // so "AppServer=" yields no server rather than the built-in one.
    return settings.contains(key) ? settings.value(key) : defaultValue;
}

void Configurations::load()
{
    // Owns the QSettings that the three lambdas below use by reference, so it has to live until
    // the last read.
    const auto file = openFile();
    QSettings& s = *file;
    auto text = [&s](const char* key, const QString& def) {
        return textOf(valueOrDefault(s, QLatin1String(key), def));
    };
    // A text that is not a number becomes 0, not the default: LogFileMaxNumber=abc gives 0, not 5.
    auto number = [&s](const char* key, int def) {
        return valueOrDefault(s, QLatin1String(key), def).toInt();
    };
    // For a text from the file, toBool() is false only for an empty text, "0" or "false" in any
    // case; "no" or "off" counts as true.
    auto flag = [&s](const char* key, bool def) {
        return valueOrDefault(s, QLatin1String(key), def).toBool();
    };

    // The stored text is mapped to a code here, while setLanguage() keeps and writes its argument
    // as given.
    language = languageCodeForName(text("/Setting/Language", QStringLiteral("zh")));
    logLevel = parseLogLevel(text("/Setting/LogLevel", QStringLiteral("debug")));
    logFileMaxSizeM = number("/Setting/LogFileMaxSizeM", 2);
    logFileMaxNumber = number("/Setting/LogFileMaxNumber", 5);
    appServer = text("/Setting/AppServer", QStringLiteral(CORVANE_DEFAULT_APP_SERVER));
    serverList = text("/Setting/ServerList", QStringLiteral(CORVANE_DEFAULT_SERVER_LIST));
    proxyServer = text("/Setting/ProxyServer", QString());
    enableRawFileSave = flag("/Debug/EnableRawFileSave", false);
    typingTimeout = number("/Setting/TypingTimeout", 0);
    defaultRecordPath = text("/UserSetting/DefaultRecordPath", QString());
    enableDebugUI = flag("/Debug/EnableDebugUI", false);
    disableBluetooth = flag("/Setting/DisableBluetooth", false);
    audioValidityTime = number("/Debug/AudioValidityTime", -1);
    userArea = number("/Debug/UserArea", 0);
    edition = text("/Debug/Edition", QStringLiteral("main"));
    // The key is passed along only to be named in the log.
    token1 = loadToken(kToken1, text("/User/Token1", QString()));
    token2 = loadToken(kToken2, text("/User/Token2", QString()));
    portalRestoreToken = loadToken(kPortalRestoreToken, text("/Setting/PortalRestoreToken", QString()));
    bufferSize = number("/Debug/BufferSize", 40960);
    asrReconnectInterval = number("/Debug/AsrReconnectInterval", 58);
    isFirstOpened = flag("/Setting/isFirstOpened", true);
    cleanCache = flag("/Setting/bCleanCache", false);
    webServerPort = number("/Setting/WebServerPort", 6001);
    restServerPort = number("/Setting/RestServerPort", 7001);
    useWebServer = flag("/Setting/UseWebServer", false);
    // QSettings drops a leading slash, so the keys without one follow the same scheme as the
    // others.
    zoomLevel = text("BrowserSetting/ZoomLevel", QStringLiteral("0.0,-0.5"));
    pageHost = text("BrowserSetting/PageHost", QStringLiteral("corvane://pages"));
    proxyList = text("/Setting/ProxyList", QString());
    proxyNameList = text("/Setting/ProxyNameList", QString());
    noWss = flag("/Setting/bNoWss", false);
    vandolInit = flag("/Setting/bVandolInit", false);
    ignoreFirmwareUpgrade = flag("/UserSetting/IgnoreFirmwareUpgrade", false);
    googleAsrUseProxy = flag("/Debug/GoogleASRUseProxy", false);
    googleAsrEndpoint = text("/Engine/GoogleAsrEndpoint", QStringLiteral("speech.googleapis.com:443"));
    downloadIgnore = text("/Setting/DownloadIgnore", QStringLiteral(CORVANE_DEFAULT_DOWNLOAD_IGNORE));
    speechVendorDomain = text("/Setting/SpeechVendorDomain", QString());
    policyHost = text("/Setting/PolicyHost", QStringLiteral(CORVANE_DEFAULT_POLICY_HOST));
    crashReportDsn = text("/Setting/CrashReportDsn", QString());
    googleAsrProxy = text("/Debug/GoogleASRProxy", QStringLiteral("http://127.0.0.1:9199"));
    browserRemoteDebugging = flag("/Debug/BrowserRemoteDebugging", false);

    // Covers an absent key and an empty value alike. The fallback lives in memory only and is not
    // written to the file.
    if (defaultRecordPath.isEmpty())
        defaultRecordPath = AppHelper::appDir() + QStringLiteral("/record");
}

QVariant Configurations::value(const QString& key) const
{
    // Reads the file and not the members, so a key edited after load() can differ from its member
    // here.
    return openFile()->value(key);
}

bool Configurations::contains(const QString& key) const
{
    return openFile()->contains(key);
}

QString Configurations::ignoreVersions() const
{
    return textOf(value(kIgnoreVersions));
}

void Configurations::addIgnoreVersion(const QString& version)
{
    // Without this check an empty version would add "[]" to the list.
    if (version.isEmpty())
        return;
    // The brackets keep the entries apart: "[1.2.0]" plus 1.3.1 becomes "[1.2.0][1.3.1]", and a
    // search for "[1.2.0]" does not hit "[11.2.0]".
    writeValue(kIgnoreVersions, ignoreVersions() + QLatin1Char('[') + version + QLatin1Char(']'));
}

void Configurations::writeValue(const QString& key, const QVariant& value)
{
    writeValues({{key, value}});
}

void Configurations::writeValues(std::initializer_list<std::pair<QString, QVariant>> values)
{
    // One QSettings for all pairs, so keys that belong together go to disk in the same sync.
    // setValue() changes only memory; the lock is taken when sync() writes, which is why the dead
    // lock must be cleared before that call.
    const auto s = openFile();
    for (const auto& kv : values)
        s->setValue(kv.first, kv.second);
    // Qt waits 30 s on a lock its writer never filled in (killed at that step).
    StaleLock::clearIfDead(lockPath());
    s->sync();
    // A failed write is only logged: callers get no result, and a member set beforehand keeps its
    // new value for this run. Log the keys alone, as the values may be stored tokens.
    if (s->status() != QSettings::NoError) {
        for (const auto& kv : values)
            QLOG_WARN() << "settings: cannot write" << kv.first << "to" << filePath();
    }
}

void Configurations::setLanguage(const QString& value)
{
    set(language, QStringLiteral("/Setting/Language"), value);
}

void Configurations::setAppServer(const QString& value)
{
    set(appServer, QStringLiteral("/Setting/AppServer"), value);
}

void Configurations::setProxyServer(const QString& value)
{
    set(proxyServer, QStringLiteral("/Setting/ProxyServer"), value);
}

void Configurations::setProxyList(const QString& value)
{
    set(proxyList, QStringLiteral("/Setting/ProxyList"), value);
}

void Configurations::setProxyNameList(const QString& value)
{
    set(proxyNameList, QStringLiteral("/Setting/ProxyNameList"), value);
}

// An empty path stays empty in the member; the fallback to the record folder is applied only by
// load().
void Configurations::setDefaultRecordPath(const QString& value)
{
    set(defaultRecordPath, QStringLiteral("/UserSetting/DefaultRecordPath"), value);
}

void Configurations::setTokens(const QString& accessToken, const QString& refreshToken)
{
    // The members take the clear tokens whatever happens on disk. If one cannot be protected, it
    // still works for this run, but its key is stored empty and the next load() finds no token.
    token1 = accessToken;
    token2 = refreshToken;
    writeValues(
        {{kToken1, storedToken(kToken1, accessToken)}, {kToken2, storedToken(kToken2, refreshToken)}});
}

void Configurations::setPortalRestoreToken(const QString& token)
{
    // As with the login tokens, the clear text stays in memory and only the result of
    // storedToken() reaches the file.
    portalRestoreToken = token;
    writeValue(kPortalRestoreToken, storedToken(kPortalRestoreToken, token));
}

void Configurations::setZoomLevel(const QString& value)
{
    set(zoomLevel, QStringLiteral("BrowserSetting/ZoomLevel"), value);
}

void Configurations::setCleanCache(bool value)
{
    set(cleanCache, QStringLiteral("/Setting/bCleanCache"), value);
}

void Configurations::setFirstOpened(bool value)
{
    set(isFirstOpened, QStringLiteral("/Setting/isFirstOpened"), value);
}

void Configurations::setNoWss(bool value)
{
    set(noWss, QStringLiteral("/Setting/bNoWss"), value);
}

void Configurations::setIgnoreFirmwareUpgrade(bool value)
{
    set(ignoreFirmwareUpgrade, QStringLiteral("/UserSetting/IgnoreFirmwareUpgrade"), value);
}

void Configurations::setVandolInit(bool value)
{
    set(vandolInit, QStringLiteral("/Setting/bVandolInit"), value);
}
