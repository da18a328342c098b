/*
 * Runs a firmware update in two steps that meet in the stored offer. A check waits, queries the
 * backend and, when the reply holds an offer, keeps its url, version, title and checksum and
 * announces it. download() later reads those members, lets FileDownload fetch the file beside its
 * target and supplies verify() as the gate before the file is moved into place. downloadDone()
 * turns the outcome into signals.
 */
#include "util/FirmwareUpgradeHelper.h"

#include "config/Configurations.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/client/MainClientV2.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/UpgradeHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

bool newFirmwareFound = false;

namespace {

const int kCheckDelayMs = 1000;

// The reply's code as text ("0"); a number counts as itself, anything else as 0.
int replyCode(const QJsonValue& code)
{
    // Text that is no number gives 0 as well, and so does a reply without the field;
    // onCheckReply() then relies on its test of datas.
    if (code.isString())
        return code.toString().toInt();
    return code.isDouble() ? code.toInt() : 0;
}

// The device page's firmware prompt of the main window.
void showFirmwarePrompt()
{
    QWidget* window = AppHelper::instance()->mainWidget();
    // invokeMethod finds the slot by name at run time, so the signature is looked up first: a
    // window without it gets no prompt and causes no Qt warning.
    if (window && window->metaObject()->indexOfMethod("showFirmwareUpgrade(int)") >= 0)
        QMetaObject::invokeMethod(window, "showFirmwareUpgrade", Q_ARG(int, 1));
}

} // namespace

FirmwareUpgradeHelper* FirmwareUpgradeHelper::instance()
{
    // Never deleted, so the callbacks that capture this stay valid until the process ends.
    static FirmwareUpgradeHelper* helper = new FirmwareUpgradeHelper;
    return helper;
}

FirmwareUpgradeHelper::FirmwareUpgradeHelper()
{
    // The automatic check of every BLE device once it is identified.
    WinRtBleListener::setFirmwareCheck([](int model, int firmwareVersion, bool manual) {
        instance()->checkFirmware(model, firmwareVersion, manual);
    });
}

void FirmwareUpgradeHelper::checkFirmware(int model, int firmwareVersion, bool manual)
{
    QLOG_DEBUG() << "check firmware .......";
    // The device settles first; the event loop runs on meanwhile.
    QTimer::singleShot(kCheckDelayMs, this, [this, model, firmwareVersion, manual] {
        // Checks are not merged: two devices identified within the delay send two requests, and
        // the offer answered last is the one download() fetches.
        MainClientV2::compareFirmwareVersion(model, firmwareVersion)
            ->success([this, model, firmwareVersion, manual](const QString& body) {
                onCheckReply(body, model, firmwareVersion, manual);
            })
            ->fail(nullptr);
    });
}

void FirmwareUpgradeHelper::onCheckReply(const QString& body, int model, int firmwareVersion, bool manual)
{
    // A body that is no JSON object becomes an empty one: its code reads as 0, datas is undefined,
    // and the object test below returns with the former offer unchanged.
    const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
    m_firmwareVersion = firmwareVersion;
    QLOG_INFO() << "[CheckFirmware] response "
                << QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    const QJsonValue code = reply.value(QStringLiteral("resp_code"));
    QLOG_INFO() << "[CheckFirmware]"
                << "Code:" << code.toVariant().toString()
                << ", Message:" << reply.value("resp_msg").toString();
    if (replyCode(code) != 0)
        return;
    const QJsonValue datas = reply.value(QStringLiteral("datas"));
    if (datas.isString()) {
        QLOG_INFO() << "[CheckFirmware] info: " << datas.toString();
        return;
    }
    if (!datas.isObject())
        return;
    const QJsonObject offer = datas.toObject();
    QLOG_INFO() << "[CheckFirmware] 下载新固件...";
    m_url = offer.value(QStringLiteral("url")).toString();
    // Through QVariant, so a version sent as the number 12 or as the text "12" gives "12" either
    // way.
    m_version = offer.value(QStringLiteral("version")).toVariant().toString();
    m_title = offer.value(QStringLiteral("title")).toString();
    m_md5 = offer.value(QStringLiteral("md5")).toString();
    m_model = model;
    QLOG_INFO() << "downloadUrl:" << m_url << ", version:" << m_version;
    newFirmwareFound = true;
    showFirmwarePrompt();
    if (!Configurations::instance().ignoreFirmwareUpgrade || manual)
        emit newVersion(m_version, m_title, QString());
}

void FirmwareUpgradeHelper::download()
{
    // FileDownload::start() replaces the state of a running transfer without asking, so this test
    // has to come first.
    if (isDownloading()) {
        QLOG_DEBUG() << "already downloading";
        return;
    }
    if (m_url.isEmpty()) {
        const QString text = QStringLiteral("下载地址为空!");
        QLOG_ERROR() << text;
        LogStat::Helper(4).stream() << text;
        return;
    }
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/') +
        UpgradeHelper::downloadName(QString::number(m_model), QStringLiteral("firmware"), m_version, m_url);
    m_filePath = path;
    QLOG_INFO() << "download firmware to filepath:" << path;
    m_download.start(
        m_url, path,
        [](int total, int received) {
            // The total is 0 while the size is unknown and must not be a divisor; 50 of 200 bytes
            // logs 0.25.
            if (total > 0) {
                QLOG_INFO() << "progress: " << double(received) / total;
            }
        },
        [this, path](FileDownload::Result result, const QString& text, int code) {
            downloadDone(path, result, text, code);
        },
        [this](const QString& staged) { return verify(staged); });
}

bool FirmwareUpgradeHelper::verify(const QString& staged) const
{
    QLOG_INFO() << "download firmware success!: size: " << m_download.received();
    // Only a whole, non-empty file with the offered checksum goes to the device.
    const QFileInfo file(staged);
    // An offer without a checksum is refused. The tests run left to right, so the file is hashed
    // only when it exists and has content.
    return !m_md5.isEmpty() && file.isFile() && file.size() > 0 && UpgradeHelper::fileMd5(staged) == m_md5;
}

void FirmwareUpgradeHelper::downloadDone(const QString& path, FileDownload::Result result, const QString& text,
                                         int code)
{
    // isDownloading() is already false here, while received() still holds this transfer's count.
    switch (result) {
    case FileDownload::Result::Done:
        QLOG_DEBUG() << "Firmware verification passed.";
        emit downloadComplete(path, m_download.received());
        return;
    case FileDownload::Result::Rejected:
        QLOG_DEBUG() << "File " << path << " verification failed.";
        emit messageTip(-1);
        return;
    case FileDownload::Result::Failed:
        QLOG_WARN() << "download firmware failed " << text << ",code" << code << " "
                    << QCoreApplication::translate("TUI", "固件下载失败");
        emit messageTip(code);
        return;
    }
}

void FirmwareUpgradeHelper::stopDownload()
{
    if (!isDownloading())
        return;
    // What arrived goes with the transfer; a file already at the target stays.
    m_download.abort();
}
