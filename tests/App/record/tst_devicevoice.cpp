// A device's voice frames from the loopback HID backend through its listener
// thread, queued into the main thread, to the source adapter's callback.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "RecordTestUtil.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"

using namespace MonitorTest;
using RecordTest::RecordingCallback;

namespace {

// Names the device both when it is added and when reports are queued, so the two must stay the
// same.
const QByteArray voicePath = "/dev/hidraw-voice";

} // namespace

class TestDeviceVoice : public QObject
{
    Q_OBJECT

private:
    MouseFamilyFactory m_factory;
    // Made once and shared by both data rows, because it takes several runs of external programs.
    RecordTest::SbcClip m_clip;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        // The ids have to match those of the interface added in the test, 0x1234 and 0x5678, or
        // the scan would not find this product.
        m_factory.addProduct(QStringLiteral("Voice Mouse"), hidEntry(0x1234, 0x5678, 0xFF00, 7));
        // 4096 samples: 32 frames, eight blocks.
        m_clip = RecordTest::makeSbcClip(12, 0.256);
        QVERIFY2(m_clip.error.isEmpty(), qPrintable(m_clip.error));
        QCOMPARE(m_clip.frames.size(), 32);
    }

    void reportsBecomeBlocks_data()
    {
        QTest::addColumn<bool>("withReportId");
        QTest::newRow("reports that start 0x9C") << false;
        QTest::newRow("reports 0x0A then 0x9C") << true;
    }
    // Sends the same clip with and without a leading 0x0A byte and expects identical PCM, so that
    // byte must not reach the decoder.
    void reportsBecomeBlocks()
    {
        QFETCH(bool, withReportId);
        TestSupport::AppDirScope appDir;
        Configurations::instance().bufferSize = 40960;
        HidBench bench;
        const HidDeviceEntry entry = hidInterface(voicePath, 0x1234, 0x5678);
        bench.backend.addDevice(TestSupport::ScriptedHidDevice{entry, {reply(7)}, -1, false});
        HidMonitor::instance()->scan();
        // The device turns up some time after the scan, so the test waits for it before it takes
        // the context.
        QTRY_COMPARE_WITH_TIMEOUT(bench.window.added.size(), 1, 5000);
        DeviceContext* context = bench.window.added.first();
        QVERIFY(context->listener);

        RecordDeviceAdapter adapter(context);
        RecordingCallback callback;
        adapter.setCallback(&callback);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        // The adapter has to be running before the first report is queued, or early frames could
        // be lost.
        adapter.start();
        for (const QByteArray& frame : m_clip.frames)
            bench.backend.queueReport(voicePath, withReportId ? QByteArray(1, '\x0A') + frame : frame);
        // Four frames of 128 samples go into a block, so 32 frames fill eight blocks with nothing
        // left over.
        QTRY_COMPARE_WITH_TIMEOUT(callback.blocks.size(), 8, 5000);
        adapter.stop();
        // Comparing with the PCM of sbcdec checks the order and completeness of the frames as well
        // as the decoding.
        QCOMPARE(callback.all(), m_clip.reference);
        QCOMPARE(adapter.rowDataDevice()->buffer, m_clip.reference);
        // The frames never reached the logic.
        QCOMPARE(static_cast<RecordingLogic*>(context->logic)->takenReports(), QList<QByteArray>{reply(7)});
    }
};

// The product factory is a member of the test object, so it outlives the bench of each data row.
CORVANE_TEST_GUI_MAIN(TestDeviceVoice)
#include "tst_devicevoice.moc"
