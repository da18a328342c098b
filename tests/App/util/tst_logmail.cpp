// The feedback mail route and the log mail against a real SMTP server with TLS
// from the first byte (aiosmtpd, its certificate made by openssl), the mail
// read back with Python's email parser: subject, sender and recipient with
// their names, the attachments before the text, a refused login, an untrusted
// certificate, text from the page that tries to add a header, and no
// authorization code in the log.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestCertificate.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/SmtpHelper.h"
#include "util/RestServerHelper.h"
#include "util/UpgradeHelper.h"
#include "util/crypto/QAESEncryption.h"
#include "util/restserver/RestServer.h"

#include "../bridge/RawHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using TestSupport::takeLog;

namespace {

// Serves as login name, sender address and the recipient used when there is no support address.
const QString kAccount = QStringLiteral("sender@corvane.test");
// The final log check searches for this text, so it must not be something that ordinary log lines
// contain.
const QString kAuthCode = QStringLiteral("Auth-Code-7Q9x");
// AES-192 needs a key of 24 bytes, which is the length of this text.
const QByteArray kEngineKey = "0123456789abcdef01234567";

// The mail as Python's email package reads it, with the envelope.
QJsonObject parsedMail(const QString& base)
{
    // The base is a path without extension: the mail is read from its .eml file and the envelope
    // from the .json file beside it. The script prints one JSON object, with attachments as Base64
    // so that binary content survives the trip.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import base64, email, json, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1] + '.eml', 'rb'), policy=policy.default)
parts = []
for p in m.iter_parts():
    if p.get_content_disposition() == 'attachment':
        parts.append({'name': p.get_filename(), 'data': base64.b64encode(p.get_content()).decode()})
    else:
        parts.append({'type': p.get_content_type(), 'text': p.get_content()})
print(json.dumps({'subject': str(m['subject']), 'from': str(m['from']), 'to': str(m['to']),
                  'headers': list(m.keys()), 'type': m.get_content_type(), 'defects': len(m.defects),
                  'parts': parts, 'envelope': json.load(open(sys.argv[1] + '.json'))}))
)"),
                  base});
    // A timeout or a Python exception becomes an object with an "error" key, so a caller can tell
    // a broken read from a mail with missing fields.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Calls the registered handler directly, with a null first argument, so the route is tested
// without a browser. The handler takes a pointer to a mutable map, hence the copy of the const
// parameters.
CefResult sendEmail(const QMap<QString, QVariant>& params)
{
    const RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, QStringLiteral("app/sendEmail"));
    // A missing route gives a result whose text names the cause, instead of a null dereference.
    if (!entry)
        return CefResult(QStringLiteral("(not registered)"));
    QMap<QString, QVariant> copy = params;
    return entry->handler(nullptr, &copy);
}

QMap<QString, QVariant> form(const QString& contact, const QString& phone, const QString& content,
                             const QString& withLog)
{
    return {{"contact", contact}, {"phoneNum", phone}, {"content", content}, {"withLog", withLog}};
}

} // namespace

// One SMTP server process runs for all cases, while the configuration, device and command log are
// set up again before each case or data row. The server numbers the mails it stores; a test finds
// its own through the last line of the command log.
class tst_LogMail : public QObject
{
    Q_OBJECT

    TestSupport::AppDirScope m_dir;
    // The server presents this certificate, and the same file is configured as CA file, which is
    // what makes the connection trusted.
    TestSupport::TestCertificate m_cert;
    // Exchange folder with the server: it leaves mails, envelopes and the command log here, and
    // the tests put the delay file here.
    QTemporaryDir m_out;
    QProcess m_server;
    int m_port = 0;
    ProductInfo m_product;
    DeviceContext m_device;
    // Taking the log empties the collector, so a test that inspects lines itself must append them
    // here for the search in cleanupTestCase to cover them.
    QStringList m_log;

    // Writes a complete configuration and loads it into the shared instance. The authorization
    // code is stored encrypted with the engine key from the same file and then as Base64, so key,
    // mode and padding here must match what the reader uses.
    void writeIni(const QString& caFile, const QString& authCode = kAuthCode)
    {
        const QAESEncryption aes(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
        // The old file must go first: with an empty caFile no CaFile entry is written, and one
        // left from an earlier call would still make the server trusted.
        QFile::remove(Configurations::filePath());
        QSettings ini(Configurations::filePath(), QSettings::IniFormat);
        ini.setValue("/Engine/Key", QString::fromLatin1(kEngineKey));
        ini.setValue("/Mail/Host", "127.0.0.1");
        ini.setValue("/Mail/Port", m_port);
        ini.setValue("/Mail/Account", kAccount);
        ini.setValue("/Mail/AuthCode", QString::fromLatin1(aes.encode(authCode.toUtf8(), kEngineKey).toBase64()));
        if (!caFile.isEmpty())
            ini.setValue("/Mail/CaFile", caFile);
        // QSettings may hold values back in memory, so they are forced to disk before the file is
        // read again.
        ini.sync();
        Configurations::instance().load();
    }
    // A log file that does not exist gives an empty list, so tests can compare with an empty list
    // to show that no command was recorded.
    QStringList commands() const
    {
        QFile file(m_out.filePath("commands.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        lines.removeAll(QString());
        return lines;
    }
    QString toastText() const { return Toast::instance()->dialog()->text(); }

private slots:
    void initTestCase()
    {
        // The most detailed level is collected so that the search for the authorization code also
        // covers trace lines.
        TestSupport::installLogCollector(QsLogging::TraceLevel);
        QVERIFY2(m_cert.isValid(), qPrintable(m_cert.error()));
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(SMTPS_SERVER), "--cert", m_cert.certificatePath(), "--key",
                        m_cert.keyPath(), "--user", kAccount, "--password", kAuthCode, "--out", m_out.path()});
        QVERIFY(m_server.waitForStarted());
        // The server's first output is the port it listens on, so waiting for it also ensures that
        // the server is up before a test connects.
        QVERIFY2(m_server.waitForReadyRead(30000), m_server.readAllStandardError().constData());
        // Text that is not a number becomes 0 and is caught by the check below.
        m_port = m_server.readLine().trimmed().toInt();
        QVERIFY(m_port > 0);
        m_dir.makeDir("/logs");
        m_dir.makeDir("/config");
    }
    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
        // Not one line of the whole run carries the authorization code.
        m_log << takeLog();
        for (const QString& line : m_log) {
            QVERIFY2(!line.contains(kAuthCode), qPrintable(line));
            // AUTH LOGIN carries the password as Base64, so a logged protocol line would show this
            // form rather than the plain one.
            QVERIFY2(!line.contains(QString::fromLatin1(kAuthCode.toUtf8().toBase64())), qPrintable(line));
        }
        // The placeholder must have been logged at least once; otherwise the loop above could pass
        // simply because the login was not logged at all.
        QVERIFY(!m_log.filter("(authorization code)").isEmpty());
    }
    void init()
    {
        // The failure cases load a wrong code or CA file into the shared configuration, so the
        // working one is restored each time.
        writeIni(m_cert.certificatePath());
        // With the old log gone, commands() tells about the current case alone.
        QFile::remove(m_out.filePath("commands.log"));
        // A case that stopped early leaves no slow answers to the next.
        QFile::remove(m_out.filePath("data-delay"));
        m_device.productInfo = &m_product;
        m_product.emailAddress = QStringLiteral("support@pravik.test");
        // The global points into this test object, so cleanup resets it to null.
        currentDevice = &m_device;
        m_log << takeLog();
    }
    void cleanup()
    {
        currentDevice = nullptr;
        Toast::instance()->dialog()->hide();
        m_log << takeLog();
    }

    // Every file of the log folder and every crash dump, then the text.
    void feedbackWithLogs()
    {
        // A line starting with a dot needs care in SMTP, where a lone dot ends the mail. The file
        // must come back byte for byte.
        QVERIFY(TestSupport::writeFile(m_dir.filePath("/logs/quillet.log"), "line one\n.leading dot\n"));
        // One line of 100000 characters is far above the line length SMTP allows, so it cannot be
        // sent as it stands.
        QVERIFY(TestSupport::writeFile(m_dir.filePath("/logs/quillet.log.1"), QByteArray(100000, 'r')));
        QVERIFY(TestSupport::writeFile(m_dir.filePath("/logs/.hidden"), "no"));
        m_dir.makeDir("/logs/folder");
        QByteArray dump(3000, '\0');
        // As 7 is odd, the low byte runs through all 256 values before repeating, so the dump
        // includes zeros, carriage returns and line feeds.
        for (int i = 0; i < dump.size(); ++i)
            dump[i] = char(i * 7);
        QVERIFY(TestSupport::writeFile(m_dir.filePath("/crash-1.dmp"), dump));
        QVERIFY(TestSupport::writeFile(m_dir.filePath("/notes.txt"), "not a dump"));
        // The second line is a lone dot, which would cut the mail off there if it were sent
        // unescaped.
        const QString content = QStringLiteral("声音太小\n.\n.第二行\r\nend");

        const CefResult result = sendEmail(form(QStringLiteral("张三"), "13800000000", content, "1"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功发送"));
        QCOMPARE(result.data, QString());
        // The toast has its own success text, different from the message returned to the page.
        QCOMPARE(toastText(), QStringLiteral("邮件发送成功!"));

        // Number 1 is right because this is the first test function to send a mail; one that sends
        // before it would break this name and the DATA 1 check below.
        const QJsonObject mail = parsedMail(m_out.filePath("message-1"));
        QVERIFY2(!mail.contains("error"), qPrintable(mail["error"].toString()));
        QCOMPARE(mail["subject"].toString(),
                 QStringLiteral("[张三-13800000000] [%1] 用户反馈 - QtQuillet V%2")
                     .arg(AppHelper::macAddress().remove(':'), UpgradeHelper::instance()->version()));
        QCOMPARE(mail["from"].toString(), QStringLiteral("pravik <sender@corvane.test>"));
        QCOMPARE(mail["to"].toString(), QStringLiteral("pravik <support@pravik.test>"));
        QCOMPARE(mail["type"].toString(), QStringLiteral("multipart/mixed"));
        QCOMPARE(mail["defects"].toInt(), 0);
        QCOMPARE(mail["envelope"].toObject(),
                 QJsonObject({{"from", kAccount}, {"to", QJsonArray{"support@pravik.test"}}}));

        const QJsonArray parts = mail["parts"].toArray();
        // Two logs, one dump and the text make four. The hidden file, the subfolder and notes.txt
        // must therefore have been left out.
        QCOMPARE(parts.size(), 4);
        QStringList logs{parts[0]["name"].toString(), parts[1]["name"].toString()};
        // The order of the two logs among themselves is not fixed, so the names are sorted here
        // and the loop below finds each file by its part's name.
        logs.sort();
        QCOMPARE(logs, (QStringList{"quillet.log", "quillet.log.1"}));
        for (int i = 0; i < 2; ++i) {
            QFile file(m_dir.filePath("/logs/" + parts[i]["name"].toString()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QByteArray::fromBase64(parts[i]["data"].toString().toLatin1()), file.readAll());
        }
        QCOMPARE(parts[2]["name"].toString(), QStringLiteral("crash-1.dmp"));
        QCOMPARE(QByteArray::fromBase64(parts[2]["data"].toString().toLatin1()), dump);
        QCOMPARE(parts[3]["type"].toString(), QStringLiteral("text/plain"));
        // The text reads back with plain line feeds: the \r\n before "end" has become \n, and both
        // dots are still there.
        QCOMPARE(parts[3]["text"].toString(), QStringLiteral("声音太小\n.\n.第二行\nend"));
        QVERIFY(commands().contains("DATA 1"));
        const QStringList log = takeLog();
        QCOMPARE(TestSupport::countLines(log, "Succeed to send mail!"), 1);
        m_log << log;
    }

    // Without logs: the text alone; no device or no support address: to the sender.
    void textOnlyToTheSender_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("subjectStart");
        QTest::newRow("no device") << false << "" << "[李四] [";
        QTest::newRow("no support address") << true << "" << "[李四] [";
        QTest::newRow("phone") << false << "42" << "[李四-42] [";
    }
    void textOnlyToTheSender()
    {
        QFETCH(bool, device);
        QFETCH(QString, phone);
        QFETCH(QString, subjectStart);
        // Emptied for all rows, so in the row with a device it is the missing address that sends
        // the mail back to the account.
        m_product.emailAddress.clear();
        if (!device)
            currentDevice = nullptr;
        const int before = commands().size();
        QCOMPARE(sendEmail(form(QStringLiteral("李四"), phone, "hello", "false")).code, 0);
        const QStringList now = commands();
        QVERIFY(now.size() > before);
        // The last command has the form "DATA 5"; the part after the space gives message-5, the
        // mail just stored.
        const QString base = m_out.filePath("message-" + now.last().section(' ', 1));
        const QJsonObject mail = parsedMail(base);
        QVERIFY(mail["subject"].toString().startsWith(subjectStart));
        QCOMPARE(mail["to"].toString(), QStringLiteral("pravik <sender@corvane.test>"));
        // The envelope decides where the mail is delivered, so it is checked apart from the To
        // header.
        QCOMPARE(mail["envelope"].toObject()["to"].toArray(), QJsonArray{kAccount});
        const QJsonArray parts = mail["parts"].toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0]["text"].toString(), QStringLiteral("hello"));
    }

    // Line breaks from the page never start a header of their own.
    void noHeaderFromThePage()
    {
        const CefResult result =
            sendEmail(form("x\r\nBcc: evil@attacker.test", "1\nX-Injected: yes", "body", "0"));
        QCOMPARE(result.code, 0);
        const QString base = m_out.filePath("message-" + commands().last().section(' ', 1));
        const QJsonObject mail = parsedMail(base);
        // Each line break character turns into one space: \r\n after x leaves two, the single \n
        // after 1 leaves one. The injected text stays visible inside the subject.
        QVERIFY(mail["subject"].toString().startsWith("[x  Bcc: evil@attacker.test-1 X-Injected: yes] ["));
        for (const QJsonValue& name : mail["headers"].toArray())
            QVERIFY2(name.toString() != "Bcc" && name.toString() != "X-Injected", qPrintable(name.toString()));
        // The extra address must not have become a recipient either.
        QCOMPARE(mail["envelope"].toObject()["to"].toArray(), QJsonArray{"support@pravik.test"});
    }

    void formRefused_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList() << "请求没有参数";
        QTest::newRow("no phone") << QStringList{"contact", "content", "withLog"} << "请求参数错误";
        QTest::newRow("no content") << QStringList{"contact", "phoneNum", "withLog"} << "请求参数错误";
    }
    void formRefused()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, message);
        QMap<QString, QVariant> params;
        // The given keys get empty values, so the refusal comes from the absent key; an empty
        // phone number that is present is accepted in other cases.
        for (const QString& key : keys)
            params.insert(key, QString());
        const CefResult result = sendEmail(params);
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, message);
        QCOMPARE(commands(), QStringList());
    }

    // The failed step's text for the page and in the red toast; nothing sent.
    void failures_data()
    {
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("authCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<QStringList>("commands");
        // Here the connection succeeds and the server records the refused login. In the
        // certificate rows the connection itself fails, so no command is expected.
        QTest::newRow("refused login") << "cert" << "wrong-code" << "邮件服务器验证失败!" << "Failed to login!"
                                       << QStringList{"AUTH LOGIN refused"};
        QTest::newRow("untrusted certificate")
            << "" << kAuthCode << "连接邮件服务器失败!" << "Failed to connect to host!" << QStringList();
        QTest::newRow("CA file without a certificate")
            << "empty" << kAuthCode << "连接邮件服务器失败!" << "Failed to connect to host!" << QStringList();
    }
    void failures()
    {
        QFETCH(QString, caFile);
        QFETCH(QString, authCode);
        QFETCH(QString, message);
        QFETCH(QString, logText);
        QFETCH(QStringList, commands);
        // The column holds a keyword, since the certificate's path is not known to the table:
        // "cert" is the real file, "empty" a file without a certificate, and an empty text means
        // no CaFile entry.
        QString ca = caFile == "cert" ? m_cert.certificatePath() : QString();
        if (caFile == "empty") {
            ca = m_dir.filePath("/config/empty.pem");
            QVERIFY(TestSupport::writeFile(ca, "no certificate here\n"));
        }
        writeIni(ca, authCode);
        // Drops the lines from setup, so the error looked for below must come from this send.
        takeLog();
        const CefResult result = sendEmail(form("c", "", "body", "0"));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, QString());
        QCOMPARE(toastText(), message);
        // The fetched column hides the method of the same name, hence the explicit this.
        QCOMPARE(this->commands(), commands);
        const QStringList log = takeLog();
        // The two filters are chained, so one and the same line must hold the step's text and the
        // error level.
        QVERIFY(!log.filter(logText).filter("ERROR").isEmpty());
        m_log << log;
    }

    // Over the REST server the caller waits for the mail, which may take
    // longer than a request waits to be taken up, and gets the route's real
    // answer.
    void slowMailOverRest()
    {
        // The delay of 2 is longer than the one-second wait given to Start below, so an answer cut
        // off by that wait would show up here.
        QVERIFY(TestSupport::writeFile(m_out.filePath("data-delay"), "2"));
        Configurations::instance().restServerPort = 0;
        // This publishes the routes, which remain registered across the stop and restart that
        // follow.
        RestServerHelper::instance()->start();
        // The published routes again, with a wait of one second.
        Server::RestServer::Stop();
        QVERIFY(Server::RestServer::Start(0, 1));
        // Port 0 lets the system pick a free port, so the real one has to be asked for.
        const int port = Server::RestServer::Port();
        const BridgeTest::HttpAnswer answer = BridgeTest::exchange(
            port, BridgeTest::requestText("GET", "/api/app/sendEmail?contact=c&phoneNum=&content=slow&withLog=0",
                                          port));
        // Stopped before the checks, because a failing check returns at once and would leave the
        // server running.
        Server::RestServer::Stop();
        QCOMPARE(answer.status, 200);
        // The answer is JSON inside JSON: the outer object's data field is a string, which is
        // parsed again to reach the route's code and message.
        const QJsonObject result =
            QJsonDocument::fromJson(QJsonDocument::fromJson(answer.body).object()["data"].toString().toUtf8())
                .object();
        QCOMPARE(result["code"].toInt(), 0);
        QCOMPARE(result["message"].toString(), QStringLiteral("成功发送"));
        QVERIFY(commands().last().startsWith("DATA"));
    }

    // The helper alone, without the route: one callback per attempt.
    void callbackOnce()
    {
        SmtpHelper mail;
        QList<QPair<int, QString>> calls;
        // The result is compared right after this call, so the callback has to run before sendMail
        // returns.
        mail.sendMail("s", "b", {m_dir.filePath("/missing-file.log")},
                      [&](int code, const QString& text) { calls << qMakePair(code, text); });
        QCOMPARE(calls, (QList<QPair<int, QString>>{{0, QStringLiteral("邮件发送成功!")}}));
        const QJsonObject mail2 = parsedMail(m_out.filePath("message-" + commands().last().section(' ', 1)));
        // A file that cannot be read is left out, the mail still goes.
        QCOMPARE(mail2["parts"].toArray().size(), 1);
    }
};

CORVANE_TEST_GUI_MAIN(tst_LogMail)
#include "tst_logmail.moc"
