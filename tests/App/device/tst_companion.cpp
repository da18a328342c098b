// The notices for the mice's companion programs: the AI-search datagram of
// model 40 received by a UDP socket on 127.0.0.1:9013 byte for byte, the
// whole-text datagram in GBK, and the whole-text POST received by a loopback
// HTTP server on port 10668. The fixed ports share the ctest resource lock
// "companion_ports".
#include "LogicFixture.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"
#include "config/setting/MouseSetting.h"
#include "device/mouse/CompanionNotice.h"
#include "device/mouse/MouseDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTextCodec>
#include <QUdpSocket>

using namespace LogicTest;

// Each test provokes one outgoing notice and reads it back at the receiving end, so the bytes that
// crossed the loopback interface are what gets compared. The socket bound in initTestCase serves
// both datagram tests, and init drains it before each test so that a leftover datagram is not
// taken for the next one's result. The POST test starts its own server.
class TestCompanion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerDeviceMetaTypes();
        QVERIFY2(m_udp.bind(QHostAddress::LocalHost, CompanionNotice::DatagramPort),
                 qPrintable(m_udp.errorString()));
    }

    void init()
    {
        while (m_udp.hasPendingDatagrams())
            m_udp.receiveDatagram();
    }

    // Model 40 without a "searchClick" page: the AI key's click only notifies.
    void aiSearchDatagram()
    {
        HidRig rig(40);
        MouseSetting settings;
        settings.aiKeyShort_function = 21;
        auto* logic = new MouseDevice(&rig.context);
        // The context deletes its logic, so the test does not.
        rig.context.logic = logic;
        rig.context.settings = &settings;
        RequestLog log(logic);
        logic->resolveKey(keyEvent(65));
        QTRY_VERIFY(m_udp.hasPendingDatagrams());
        const QNetworkDatagram datagram = m_udp.receiveDatagram();
        // The comparison is on raw bytes, so the key order, the four-space indent and the final
        // newline all count.
        QCOMPARE(datagram.data(), QByteArray("{\n    \"text\": \"\",\n    \"type\": 2\n}\n"));
        QCOMPARE(log.size(), 0);
        // A second datagram would need time to arrive; without the pause the next check could pass
        // merely because it came too early.
        QTest::qWait(50);
        QVERIFY(!m_udp.hasPendingDatagrams());
    }

    void wholeTextDatagramInGbk()
    {
        QVERIFY(CompanionNotice::sendDatagram(1, QStringLiteral("你好")));
        QTRY_VERIFY(m_udp.hasPendingDatagrams());
        const QByteArray bytes = m_udp.receiveDatagram().data();
        QTextCodec* gbk = QTextCodec::codecForName("GBK");
        QVERIFY(gbk);
        QCOMPARE(bytes, gbk->fromUnicode(QStringLiteral("{\n    \"text\": \"你好\",\n    \"type\": 1\n}\n")));
        // The text starts at offset 15: 2 bytes for the brace and newline, 4 spaces, 6 for the
        // quoted key, then colon, space and opening quote. Two characters take 4 bytes in GBK,
        // where UTF-8 would need 6.
        QCOMPARE(bytes.mid(15, 4), QByteArray("\xC4\xE3\xBA\xC3"));
    }

    void wholeTextPost()
    {
        TestSupport::LoopbackHttpServer server;
        QVERIFY(server.listen(CompanionNotice::HttpPort));
        server.setDefaultReply(TestSupport::HttpScriptedReply::json("{\"code\": 0}"));
        QNetworkAccessManager manager;
        QNetworkReply* reply = CompanionNotice::postVoiceText(&manager, QStringLiteral("打开 \"记事本\""),
                                                              QStringLiteral("pravik010002030405"));
        QVERIFY(reply);
        // The spy exists before the server is waited for, so a finish during that wait is
        // recorded.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(server.waitForRequests(1));
        const TestSupport::HttpRecordedRequest request = server.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, QJsonDocument(QJsonObject{{"cmd", "voicetext"},
                                                         {"data", QStringLiteral("打开 \"记事本\"")},
                                                         {"snr", "pravik010002030405"}})
                                   .toJson(QJsonDocument::Indented));
        // wait() sees only signals emitted after it starts, so a reply that finished earlier makes
        // it return false; the count accepts that case.
        QVERIFY(finished.wait(5000) || finished.size() == 1);
    }

private:
    QUdpSocket m_udp;
};

CORVANE_TEST_MAIN(TestCompanion)
#include "tst_companion.moc"
