/*
 * Checks the small identity and input rules in AppHelper: the text validators, the serial number
 * read from a device report, the choice of MAC address and the API base address. Nearly all of it
 * is table driven, with textTable() declaring the columns that checkText() later fetches for the
 * validators. The MAC rule is tried first on hand-made interface lists and then against the
 * computer's real interfaces. Shared state is limited to the log collector, installed anew for
 * each row, and the server name in the Configurations singleton.
 */
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QtConcurrent>

#include <functional>

// Test columns carry their values as QVariant, which needs this type to be known to Qt. The macro
// has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(QList<AppHelper::NetInterfaceInfo>)

namespace {

// The three flags are easy to mix up in the tables: up, running, loopback. An address counts only
// with true, true, false.
AppHelper::NetInterfaceInfo iface(bool up, bool running, bool loopBack, const QString& address)
{
    AppHelper::NetInterfaceInfo info;
    info.up = up;
    info.running = running;
    info.loopBack = loopBack;
    info.hardwareAddress = address;
    return info;
}

} // namespace

class TestIdentity : public QObject
{
    Q_OBJECT

    void textTable(const QList<QPair<QString, bool>>& rows)
    {
        // Declared ahead of the private slots section, since Qt Test would run a private slot as a
        // test. The quotes in the row name keep empty text and outer blanks visible in the output.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        for (const auto& row : rows)
            QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(row.first))) << row.first << row.second;
    }
    // One row of a textTable through the check.
    void checkText(bool (*check)(const QString&))
    {
        // QFETCH reads from the row now running, so this works only in a test whose data function
        // called textTable().
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(check(text), accepted);
    }

private slots:
    // Runs once after the last test and removes the logger that init() has been setting up.
    void cleanupTestCase() { QsLogging::Logger::destroyInstance(); }
    void init() { TestSupport::installLogCollector(); }

    void serialFromReport_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("serial");
        // Bytes 2 to 5 are read as a little-endian 32-bit number and bytes 6 and 7 as a 16-bit
        // one: 0A 0B 0C 0D gives 0D0C0B0A, and 0E 0F gives 0F0E.
        QTest::newRow("bytes 2 to 7") << QByteArray::fromHex("00010A0B0C0D0E0F") << "0D0C0B0A-0F0E";
        // Both parts keep their full width of eight and four digits, so the value 5 is written as
        // 00000005.
        QTest::newRow("leading zero") << QByteArray::fromHex("FFFF050000000000") << "00000005-0000";
        QTest::newRow("upper case, other bytes ignored")
            << QByteArray::fromHex("99aa12ab34cd56ef77") << "CD34AB12-EF56";
    }
    void serialFromReport()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, serial);
        // Just a pointer is passed and no length, so a report must hold at least eight bytes; the
        // shortest rows have exactly that many.
        QCOMPARE(AppHelper::serialFromReport(reinterpret_cast<const unsigned char*>(report.constData())),
                 serial);
    }

    void isInteger_data()
    {
        // A minus is the only sign allowed. The row ending in a newline is there because $ in a
        // Perl-style pattern also matches before a final newline. The last row holds Arabic-Indic
        // digits, which QChar::isDigit() would accept but this check must not.
        textTable({{"-12", true},
                   {"007", true},
                   {"0", true},
                   {"1.5", false},
                   {"+3", false},
                   {" 1", false},
                   {"1 ", false},
                   {"", false},
                   {"-", false},
                   {"12\n", false},
                   {"1e3", false},
                   {QString::fromUtf8("١٢"), false}});
    }
    void isInteger() { checkText(&AppHelper::isInteger); }

    void isDecimal_data()
    {
        // A whole number passes as a decimal, but once there is a point it needs digits on both
        // sides, so "3." and ".5" are refused.
        textTable({{"3", true},
                   {"-3.25", true},
                   {"0.0", true},
                   {"3.", false},
                   {".5", false},
                   {"1e3", false},
                   {"1.2.3", false},
                   {"-", false},
                   {"", false},
                   {"2.5\n", false},
                   {"+1.0", false}});
    }
    void isDecimal() { checkText(&AppHelper::isDecimal); }

    void isMobilePhone_data()
    {
        // Eleven digits starting with 1, where the second and third decide. The rows pair
        // neighbours on either side of the rule: 145 passes and 144 does not, 153 but not 154, 178
        // but not 179. Ten and twelve digits are both refused.
        textTable({{"13812345678", true},
                   {"14512345678", true},
                   {"15312345678", true},
                   {"16612345678", true},
                   {"17812345678", true},
                   {"19912345678", true},
                   {"12812345678", false},
                   {"14412345678", false},
                   {"15412345678", false},
                   {"16412345678", false},
                   {"17912345678", false},
                   {"19412345678", false},
                   {"1381234567", false},
                   {"138123456789", false},
                   {"23812345678", false},
                   {"", false},
                   {"13812345678\n", false}});
    }
    void isMobilePhone() { checkText(&AppHelper::isMobilePhone); }

    void isEmail_data()
    {
        // The last label of the domain is the narrowest part: "museum" with six characters passes,
        // "toolong" with seven and "c" with one do not, and a digit as in "a1" is allowed.
        textTable({{"user@example.com", true},
                   {"a.b_c-d@mail.example.co", true},
                   {"x@sub.domain.museum", true},
                   {"x@host.a1", true},
                   {"userexample.com", false},
                   {"user@example.c", false},
                   {"user@example..com", false},
                   {"user@example.toolong", false},
                   {"us er@example.com", false},
                   {"@example.com", false},
                   {"", false},
                   {"user@example.com\n", false}});
    }
    void isEmail() { checkText(&AppHelper::isEmail); }

    void isPagingKey_data()
    {
        // The comparison is case sensitive, so "pageSize" passes while "PageSize" and "pagesize"
        // do not. A lone comma and the empty text count as paging keys too.
        textTable({{"pageSize", true},
                   {"fromNe", true},
                   {"page", true},
                   {",", true},
                   {"", true},
                   {"PageSize", false},
                   {"pagesize", false},
                   {"offset", false}});
    }
    void isPagingKey() { checkText(&AppHelper::isPagingKey); }

    void checksAreSafeFromManyThreads()
    {
        QList<int> n;
        for (int i = 0; i < 2000; ++i)
            n << i;
        // blockingMapped() returns when all 2000 results are in. The std::function wrapper tells
        // QtConcurrent the result type, which it cannot read from a bare lambda in Qt 5.
        const QList<bool> ok =
            QtConcurrent::blockingMapped<QList<bool>>(n, std::function<bool(int)>([](int i) {
                                                          // For 7 the three checks see "7", "7.5" and "7x";
                                                          // state shared between calls and overwritten by
                                                          // another thread would make one of them give the
                                                          // wrong answer.
                                                          const QString t = QString::number(i);
                                                          return AppHelper::isInteger(t) &&
                                                                 AppHelper::isDecimal(t + ".5") &&
                                                                 !AppHelper::isInteger(t + "x");
                                                      }));
        QVERIFY(!ok.contains(false));
    }

    void macChoice_data()
    {
        using L = QList<AppHelper::NetInterfaceInfo>;
        QTest::addColumn<L>("interfaces");
        QTest::addColumn<QString>("mac");
        // Two entries qualify here, and the earlier one is taken; list order is the only
        // tie-break.
        QTest::newRow("loopback and down skipped")
            << L{iface(true, true, true, "00:00:00:00:00:00"),
                 iface(false, false, false, "11:11:11:11:11:11"),
                 iface(true, true, false, "22:22:22:22:22:22"), iface(true, true, false, "33:33:33:33:33:33")}
            << "22:22:22:22:22:22";
        QTest::newRow("up but not running skipped") << L{iface(true, false, false, "11:11:11:11:11:11"),
                                                         iface(true, true, false, "44:44:44:44:44:44")}
                                                    << "44:44:44:44:44:44";
        QTest::newRow("a virtual adapter first wins")
            << L{iface(true, true, false, "02:42:AC:11:00:02"), iface(true, true, false, "A4:5E:60:00:00:01")}
            << "02:42:AC:11:00:02";
        // The search ends at the first interface that is up, running and not loopback, even if its
        // address is empty. The usable address after it is not considered.
        QTest::newRow("first qualifying without address stops the search")
            << L{iface(true, true, false, ""), iface(true, true, false, "55:55:55:55:55:55")} << "";
        QTest::newRow("none qualifies") << L{iface(true, true, true, "00:00:00:00:00:00")} << "";
        QTest::newRow("no interfaces") << L{} << "";
    }
    void macChoice()
    {
        QFETCH(QList<AppHelper::NetInterfaceInfo>, interfaces);
        QFETCH(QString, mac);
        QCOMPARE(AppHelper::macAddressOf(interfaces), mac);
        // An empty result must leave exactly one warning in the log and a found address none. The
        // text is compared literally, so it has to match the logged wording.
        QCOMPARE(
            TestSupport::countLines(TestSupport::takeLog(), QString::fromUtf8("没有获取到有效的mac地址")),
            mac.isEmpty() ? 1 : 0);
    }

    void macOfThisComputerFollowsTheRule()
    {
        QString expected;
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
            const auto f = i.flags();
            if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning) &&
                !f.testFlag(QNetworkInterface::IsLoopBack)) {
                expected = i.hardwareAddress();
                // Stops here even when the address is empty, just as the rule in macChoice()
                // demands; going on to the next interface would expect a different result.
                break;
            }
        }
        const QString mac = AppHelper::macAddress();
        QCOMPARE(mac, expected);
        // A computer without a qualifying interface gives an empty text, which is a valid outcome,
        // so the format is checked only when there is an address.
        if (!mac.isEmpty())
            QVERIFY(QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(mac).hasMatch());
    }

    void localIpv4LeavesOutLoopback()
    {
        const QStringList addresses = AppHelper::localIpv4Addresses();
        QVERIFY(!addresses.contains("127.0.0.1"));
        // Text that is not an address parses to an unknown protocol and fails here as well. With
        // no network the list is empty and the loop has nothing to check.
        for (const QString& a : addresses)
            QCOMPARE(QHostAddress(a).protocol(), QAbstractSocket::IPv4Protocol);
    }

    void apiBaseUrl_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("url");
        QTest::newRow("host") << "backend.test"
                              << "http://backend.test/api/";
        QTest::newRow("host and port") << "127.0.0.1:8080"
                                       << "http://127.0.0.1:8080/api/";
        // An unset server is passed through as it is, so the result has three slashes and no host;
        // a caller cannot rely on an empty result to notice it.
        QTest::newRow("empty host is not checked") << ""
                                                   << "http:///api/";
        QTest::newRow("own scheme kept") << "https://backend.test"
                                         << "https://backend.test/api/";
        QTest::newRow("trailing slash dropped") << "https://backend.test/"
                                                << "https://backend.test/api/";
    }
    void apiBaseUrl()
    {
        QFETCH(QString, server);
        QFETCH(QString, url);
        // apiBaseUrl() takes no argument and reads the shared configuration, so each row has to
        // set the server before the call.
        Configurations::instance().appServer = server;
        QCOMPARE(AppHelper::apiBaseUrl(), url);
    }
};

CORVANE_TEST_MAIN(TestIdentity)
#include "tst_identity.moc"
