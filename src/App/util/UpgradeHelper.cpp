/*
 * Asks the backend for upgrades and runs the downloads that follow. checkUpdate queries for a full
 * installer first; an offer is stored and, unless ignored, announced, while a reply without one or
 * a failed request leads on to a package query, whose offer is downloaded without asking. The
 * installer is fetched only when download() is called, from the stored offer. Both downloads share
 * one transfer object and one target path, so each refuses to start while the other runs.
 */
#include "util/UpgradeHelper.h"

#include "config/Configurations.h"
#include "logic/client/UpgradeClient.h"
#include "orm/client/BaseClient.h"
#include "orm/http/HttpClient.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/LogStat.h"
#include "util/TrContexts.h"
#include "util/VersionText.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

const int kToastMs = 2000;
const int kPackageDelayMs = 3000;

// A body that is not JSON, or whose top level is not an object, gives an empty object, so callers
// need no separate parse check.
QJsonObject replyObject(const QString& body)
{
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

// Going through QVariant accepts both 0 and "0". A missing or non-numeric code also reads as 0, so
// callers look into "datas" as well before they believe in an offer.
int replyCode(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("resp_code")).toVariant().toInt();
}

// What the client says of a request that got no usable reply: the body it
// received, if any, cut short, and the name of the transport error.
QString failureDetail(const QString& text, int code)
{
    // A body of 300 characters is cut to its first 120 and "...", which keeps an HTML error page
    // from filling a log line or toast.
    const int kBodyChars = 120;
    const QString error = HttpClient::networkErrorName(code);
    const QString body = text.simplified();
    if (body.isEmpty())
        return error;
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the body stays as
    // it is.
    return QStringLiteral("%1 (%2)").arg(body.size() > kBodyChars ? body.left(kBodyChars) + QStringLiteral("...") : body,
                                         error);
}

QString downloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

} // namespace

UpgradeHelper* UpgradeHelper::instance()
{
    // Built on the first call and kept until the program exits; callers do not own it.
    static UpgradeHelper helper;
    return &helper;
}

QString UpgradeHelper::version() const
{
    const QString own = QCoreApplication::applicationVersion();
    QFile file(AppHelper::appDir() + QStringLiteral("/config/VERSION"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return own;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    // A text without a leading number gives no parts and is ignored. An older file loses too: with
    // 1.2.5 in it and an application at 1.3, the result is 1.3.
    const QVector<int> installed = VersionText::leadingParts(text);
    if (!installed.isEmpty() &&
        VersionText::compareSegments(installed, VersionText::leadingParts(own)) > 0)
        return text;
    return own;
}

void UpgradeHelper::checkUpdate(bool silent, bool honourIgnored)
{
    try {
        // A new query could replace m_installer while its file is still arriving, and matchesOffer
        // would then compare that file with another offer's checksum.
        if (isDownloading()) {
            QLOG_WARN() << "正在下载中";
            if (!silent)
                Toast::instance()->show(Toast::Warning, TNotify::tr("已有下载任务"), kToastMs);
            return;
        }
        UpgradeClient::checkUpdate(version(), QStringLiteral("DesktopFull"))
            ->success([silent, honourIgnored](const QString& body) {
                instance()->onFullReply(body, silent, honourIgnored);
            })
            ->fail([silent](const QString& text, int code) { instance()->onFullFailure(text, code, silent); });
    }
    CATCH_REPORT_EXCEPTION
}

// Overwritten by offers of either kind. downloadPackage takes its URL from here, so this must run
// before it.
void UpgradeHelper::rememberOffer(const QJsonObject& offer)
{
    m_offerUrl = offer.value(QStringLiteral("url")).toString();
    m_offerVersion = offer.value(QStringLiteral("version")).toString();
    m_offerTitle = offer.value(QStringLiteral("title")).toString();
    QLOG_INFO() << "downloadUrl:" << m_offerUrl << ", version:" << m_offerVersion;
}

void UpgradeHelper::onFullFailure(const QString& text, int code, bool silent)
{
    // No reply is no answer about offers: never "up to date".
    const QString detail = failureDetail(text, code);
    QLOG_WARN() << "[CheckUpdate] request failed:" << detail << ",code" << code;
    if (!silent)
        Toast::instance()->show(Toast::Error,
                                LangHelper::getUIString(QStringLiteral("jcgxsb"), QStringLiteral("检查更新失败: %1"))
                                    .arg(detail),
                                kToastMs);
    // The package query is a separate request, so it is still tried after this one failed.
    askForPackage();
}

// Takes no silent flag: whatever comes of this query is logged and never shown as a toast.
void UpgradeHelper::askForPackage()
{
    UpgradeClient::checkUpdate(version(), QStringLiteral("DesktopUpgrade"))
        ->success([](const QString& text) { instance()->onPackageReply(text); })
        ->fail([](const QString& text, int code) {
            QLOG_WARN() << "[CheckUpdate for DesktopUpgrade] request failed:" << failureDetail(text, code)
                        << ",code" << code;
        });
}

void UpgradeHelper::onFullReply(const QString& body, bool silent, bool honourIgnored)
{
    const QJsonObject reply = replyObject(body);
    const int code = replyCode(reply);
    QLOG_INFO() << "[CheckUpdate]"
                << "Code:" << code << ", Message:" << reply.value("resp_msg").toString();
    const QJsonObject offer = reply.value(QStringLiteral("datas")).toObject();
    // Code 0 alone is not an offer; "datas" must hold something too.
    if (code == 0 && !offer.isEmpty()) {
        rememberOffer(offer);
        // Stored before the ignore list is consulted, so download() can still fetch a version that
        // was not announced.
        storeOffer(offer);
        const QString offered = m_installer.version;
        // The brackets make the match exact: "[1.2.1]" is not found inside "[1.2.10]". An ignored
        // offer ends the check here, without a package query.
        if (honourIgnored && Configurations::instance().ignoreVersions().contains(QLatin1Char('[') + offered +
                                                                                  QLatin1Char(']')))
            return;
        // The flag goes through QVariant, so true, 1 and "true" all count as mandatory.
        emit newVersion(offered, offer.value(QStringLiteral("is_mandatory")).toVariant().toBool(),
                        m_installer.title, offer.value(QStringLiteral("remark")).toString());
        return;
    }
    if (!silent)
        Toast::instance()->show(Toast::Warning, TNotify::tr("当前版本已经是最新的，不需要更新"), kToastMs);
    askForPackage();
}

void UpgradeHelper::onPackageReply(const QString& body)
{
    const QJsonObject reply = replyObject(body);
    const int code = replyCode(reply);
    QLOG_INFO() << "[CheckUpdate for DesktopUpgrade]"
                << "Code:" << code << ", Message:" << reply.value("resp_msg").toString();
    const QJsonObject offer = reply.value(QStringLiteral("datas")).toObject();
    if (code != 0 || offer.isEmpty())
        return;
    rememberOffer(offer);
    // Only the version and checksum are passed on; the URL was set by rememberOffer on the line
    // before.
    downloadPackage(m_offerVersion, offer.value(QStringLiteral("md5")).toString());
}

void UpgradeHelper::downloadPackage(const QString& version, const QString& md5)
{
    if (isDownloading()) {
        QLOG_INFO() << "正在下载中";
        return;
    }
    if (m_offerUrl.isEmpty()) {
        QLOG_WARN() << "下载地址为空!";
        return;
    }
    const QString path =
        AppHelper::appDir() + QStringLiteral("/Cache/") +
        downloadName(QCoreApplication::applicationName(), QStringLiteral("win"), version, m_offerUrl);
    // Set before the transfer starts, so filePath() already names the target while it runs.
    m_filePath = path;
    QLOG_INFO() << "filepath:" << path;
    // Unlike download(), this passes no check of the received file; the checksum travels with the
    // path to handlePackage. A failure is only logged, with no signal, because the user did not
    // start this download.
    m_download.start(
        m_offerUrl, path,
        [](int total, int received) {
            QLOG_INFO() << QStringLiteral("%1 %2, ").arg("total").arg(total)
                        << QStringLiteral("%1 %2, ").arg("size").arg(received);
        },
        [this, path, version, md5](FileDownload::Result result, const QString& text, int code) {
            if (result != FileDownload::Result::Done) {
                QLOG_WARN() << "下载失败:" << text << ",code" << code;
                return;
            }
            QLOG_INFO() << "下载完成";
            // Path, version and checksum are copied into the callback, since a later offer or
            // download may change the members during the wait. With this as context, the timer
            // does not fire once the object is gone.
            QTimer::singleShot(kPackageDelayMs, this,
                               [this, path, version, md5] { handlePackage(path, version, md5); });
        });
}

void UpgradeHelper::download()
{
    if (isDownloading()) {
        QLOG_WARN() << "正在下载中";
        return;
    }
    // Empty until a full-installer offer has been stored; a package offer does not fill it. The
    // signal tells a waiting listener that nothing will come.
    if (m_installer.url.isEmpty()) {
        const QString text = QStringLiteral("下载地址为空!");
        QLOG_ERROR() << text;
        LogStat::Helper(4).stream() << text;
        emit downloadStop(text);
        return;
    }
    const QString path = downloadsFolder() + QLatin1Char('/') +
                         downloadName(QCoreApplication::applicationName(), QStringLiteral("win"),
                                      m_installer.version, m_installer.url);
    m_filePath = path;
    QLOG_INFO() << "filepath:" << path;
    // The fraction is computed in floating point: 512 of 2048 gives 0.25, where integer division
    // would give 0. The last callback sees the staged file before it reaches its target, and its
    // refusal arrives in installerDone as Rejected.
    m_download.start(
        m_installer.url, path,
        [this](int total, int received) {
            QLOG_INFO() << QStringLiteral("%1 %2, ").arg("total").arg(total)
                        << QStringLiteral("%1 %2, ").arg("size").arg(received);
            // Without an announced size there is no fraction to show.
            if (total > 0)
                emit downloadProgress(double(received) / total);
        },
        [this, path](FileDownload::Result result, const QString& text, int code) {
            installerDone(path, result, text, code);
        },
        // Only the offered bytes are ever put in place to be run.
        [this](const QString& staged) {
            QLOG_INFO() << "下载完成";
            return matchesOffer(staged);
        });
}

// Each outcome emits exactly one signal, so a listener can end its progress display on whichever
// comes.
void UpgradeHelper::installerDone(const QString& path, FileDownload::Result result, const QString& text,
                                  int code)
{
    // There is no default case, so a compiler with switch warnings enabled points out a Result
    // value added later.
    switch (result) {
    case FileDownload::Result::Done:
        emit downloadComplete(path);
        return;
    case FileDownload::Result::Rejected:
        QLOG_WARN() << "File " << path << " verification failed.";
        emit downloadStop(LangHelper::getUIString("azbjysb", QStringLiteral("安装包校验失败")));
        return;
    case FileDownload::Result::Failed:
        QLOG_WARN() << "下载失败:" << text << ",code" << code;
        emit downloadStop(LangHelper::getUIString("xzsb", QStringLiteral("下载失败")));
        return;
    }
}

void UpgradeHelper::stopDownload()
{
    // Without a running download nothing is emitted, so a repeated stop produces no second
    // message.
    if (!isDownloading())
        return;
    // What arrived goes with the transfer; a file already at the target stays.
    m_download.abort();
    emit downloadStop(TNotify::tr("下载已终止"));
}

void UpgradeHelper::checkH5Update(int vid, int pid, int model, const QString& appId,
                                  const QString& currentVersion)
{
    UpgradeClient::checkH5Update(vid, pid, model)->success([appId, currentVersion](const QString& body) {
        const QJsonObject reply = replyObject(body);
        const int code = replyCode(reply);
        QLOG_INFO() << "[CheckH5Update]"
                    << "Code:" << code << ", Message:" << reply.value("resp_msg").toString();
        if (code != 0)
            return;
        // Here "datas" maps application ids to offers, one object for each id, unlike the single
        // offer in the other replies.
        const QJsonObject packages = reply.value(QStringLiteral("datas")).toObject();
        if (!packages.contains(appId))
            return;
        const QJsonObject offer = packages.value(appId).toObject();
        const QString url = offer.value(QStringLiteral("url")).toString();
        const QString offered = offer.value(QStringLiteral("version")).toString();
        QLOG_INFO() << "downloadUrl:" << url << ", version:" << offered;
        // Versions are compared as lists of numbers, so 2.10 is above 2.9, which a text comparison
        // would reverse. If either has no leading number, the offer is passed over.
        const QVector<int> newer = VersionText::leadingParts(offered);
        const QVector<int> current = VersionText::leadingParts(currentVersion);
        // Web-UI packages are only noticed; nothing is fetched for them.
        if (!newer.isEmpty() && !current.isEmpty() && VersionText::compareSegments(newer, current) > 0) {
            QLOG_DEBUG() << "UpgradeHelper::downloadH5:" << url;
        }
    });
}

// Version "2.1 beta/3" and a URL path ending in setup.exe give "<stem>-<kind>-2.1beta3.exe". The
// stem and kind are not filtered, so callers must pass names that are fit for a file.
QString UpgradeHelper::downloadName(const QString& stem, const QString& kind, const QString& version,
                                    const QString& url)
{
    // Both parts come from the network: nothing in them may name a folder.
    static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z._-]"));
    static const QRegularExpression extension(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    QString safeVersion = version;
    safeVersion.remove(unsafe);
    // QUrl::path() leaves out the query, so "setup.exe?k=1" still gives "exe"; of "setup.tar.gz"
    // only "gz" is kept.
    const QString suffix = QFileInfo(QUrl(url).path()).suffix();
    QString name = QStringLiteral("%1-%2-%3").arg(stem, kind, safeVersion);
    // An unsuitable suffix is dropped whole and not trimmed into shape; the name then has no
    // extension.
    if (extension.match(suffix).hasMatch())
        name += QLatin1Char('.') + suffix;
    return name;
}

// All four fields are replaced together, so the URL and the checksum belong to the same offer. A
// missing field becomes empty: without a URL download() stops at once, and without a checksum
// matchesOffer refuses the file.
void UpgradeHelper::storeOffer(const QJsonObject& offer)
{
    m_installer.url = offer.value(QStringLiteral("url")).toString();
    m_installer.version = offer.value(QStringLiteral("version")).toString();
    m_installer.title = offer.value(QStringLiteral("title")).toString();
    m_installer.md5 = offer.value(QStringLiteral("md5")).toString().trimmed();
}

bool UpgradeHelper::matchesOffer(const QString& path) const
{
    if (m_installer.md5.isEmpty())
        return false;
    const QString actual = fileMd5(path);
    // fileMd5 gives lower-case digits while the backend may send upper-case ones, hence the
    // comparison without regard to case. A file that cannot be read has an empty checksum and does
    // not match.
    return !actual.isEmpty() && actual.compare(m_installer.md5, Qt::CaseInsensitive) == 0;
}

// Created on the first call and shared by later ones; the function keeps ownership, so the pointer
// must not be deleted.
BaseClient* UpgradeHelper::upgradeClient()
{
    // Full URLs, no token.
    static BaseClient client(QString(), 0);
    return &client;
}
