/*
 * Checks the recording side from the audio sources to the successors of the first workflow node.
 * RecordDeviceAdapter makes three sources and gives the callback to the selected one;
 * RecordWorkHandler starts and stops the source for the node, and RecordCallbackAdapter turns each
 * block into a message for the node's successors. Device frames are fed in by emitting the
 * listener's signal, and the results are checked right after the emit, with no event loop between.
 * For blocks to arrive, callback and selection have to be set before the start.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "RecordTestUtil.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "device/DeviceFactories.h"
#include "logic/businessLogic/record/AudioRecord.h"
#include "logic/businessLogic/record/FileDataRecordDevice.h"
#include "logic/businessLogic/record/HidAudioDevice.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RecordWorkHandler.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <QAudioInput>
#include <QPointer>

#include <cstring>
#include <stdexcept>

using RecordTest::RecordingCallback;
using RecordTest::TestDevice;

namespace {

// Journals what the first node's successors get.
class JournalHandle : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override
    {
        if (!message || !message->isType(NodeType_Device))
            return {};
        contexts << message->context;
        payloads << message->payload;
        // The payload refers to the source's memory: kept, it is copied.
        const auto* block = static_cast<QByteArray*>(message->payload);
        // Copying the QByteArray itself would only share its data; this constructor takes the
        // bytes, so the journal can outlive the source's block.
        blocks << QByteArray(block->constData(), block->size());
        return {};
    }
    QList<DeviceContext*> contexts;
    // Kept for comparing addresses only: the blocks they point at may be gone once the call has
    // returned.
    QList<void*> payloads;
    QList<QByteArray> blocks;
};

// A source that journals its calls.
class JournalDevice : public IRecordDevice
{
public:
    void start() override { calls << "start"; }
    void stop() override { calls << "stop"; }
    void setCallback(IRecordCallback*) override {}
    QStringList calls;
};

} // namespace

class TestRecordAdapter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> m_app;
    // Encoded frames with the PCM they decode to; made once, since the tests only read it.
    RecordTest::SbcClip m_clip;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        m_clip = RecordTest::makeSbcClip(12);
        // A failure here keeps Qt Test from running the test functions, so none works on an
        // incomplete clip.
        QVERIFY2(m_clip.error.isEmpty(), qPrintable(m_clip.error));
    }
    void init()
    {
        m_app = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().bufferSize = 40960;
        Configurations::instance().enableRawFileSave = false;
    }
    void cleanup()
    {
        // The dump files lie in the temporary folder but are held by a singleton, so they are
        // closed before the folder goes.
        AppHelper::instance()->closeRawDataFiles();
        Configurations::instance().enableRawFileSave = false;
        m_app.reset();
    }

    // The three sources are made with the context, the microphone opened;
    // without a sound server there is no microphone, which a toast says.
    void constructionMakesTheThreeSources()
    {
        TestDevice device;
        TestSupport::takeLog();
        RecordDeviceAdapter adapter(device.get());
        QCOMPARE(adapter.context(), device.get());
        QVERIFY(adapter.rowDataDevice() && adapter.audioRecord() && adapter.fileDataDevice());
        QCOMPARE(adapter.audioRecord()->context(), device.get());
        QCOMPARE(adapter.fileDataDevice()->context(), device.get());
        QVERIFY(adapter.audioRecord()->input());
        QVERIFY(adapter.fileDataDevice()->input());
        // No source is chosen by default: until setRecordDevice() there is no current source, and
        // type() gives the error value.
        QCOMPARE(adapter.currentDevice(), nullptr);
        QCOMPARE(adapter.type(), int(RecordDeviceAdapter::ErrorType));
        QCOMPARE(Toast::instance()->dialog()->text(), QString("获取麦克风失败, 请检查麦克风是否连入!"));
        // The missing microphone supports no format: the nearest, once per opening.
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                         "Default format not supported, trying to use the nearest."),
                 1);
    }

    // The factories' microphone: released by the main window's removal, or
    // with its context when that goes another way; deleted in the main thread.
    void factoryMicrophoneGoesWithTheDevice()
    {
        auto context = std::make_unique<DeviceContext>();
        IAudioDevice* made = DeviceSetup::createAudioSource(context.get());
        QPointer<HidAudioDevice> microphone = qobject_cast<HidAudioDevice*>(made);
        QVERIFY(microphone);
        QCOMPARE(microphone->context(), context.get());
        QCOMPARE(microphone->thread(), QCoreApplication::instance()->thread());
        // releaseAudioSource() is given only the context, so the device has to be stored there to
        // be found.
        context->audioDevice = made;
        DeviceSetup::releaseAudioSource(context.get());
        QCOMPARE(context->audioDevice, nullptr);
        // No event loop runs here, so posted deletions are carried out by hand; the QPointer then
        // reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(microphone.isNull());

        context->audioDevice = DeviceSetup::createAudioSource(context.get());
        microphone = qobject_cast<HidAudioDevice*>(context->audioDevice);
        context.reset();
        // The microphone outlives its context until the posted deletion runs, so its destructor
        // cannot count on the context being there.
        QVERIFY(microphone);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(microphone.isNull());
    }

    void selectionMovesTheCallback_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("current"); // 0 microphone, 1 frames, 2 files
        QTest::newRow("frames") << QList<int>{1} << 1;
        QTest::newRow("frames, then microphone") << QList<int>{1, 0} << 0;
        QTest::newRow("microphone, then files") << QList<int>{0, 2} << 2;
        QTest::newRow("files, then frames") << QList<int>{2, 1} << 1;
    }
    // Only the selected source delivers to the callback; frames that arrive
    // while the microphone is selected are decoded and reach nobody.
    void selectionMovesTheCallback()
    {
        QFETCH(QList<int>, types);
        QFETCH(int, current);
        TestDevice device;
        RecordDeviceAdapter adapter(device.get());
        RecordingCallback callback;
        adapter.setCallback(&callback);
        QCOMPARE(adapter.callback(), &callback);
        for (int type : types)
            adapter.setRecordDevice(type);
        QCOMPARE(adapter.type(), current);
        IRecordDevice* const sources[] = {adapter.audioRecord().data(), adapter.rowDataDevice().data(),
                                          adapter.fileDataDevice().data()};
        QCOMPARE(adapter.currentDevice(), sources[current]);

        // The application folder is fresh, so with type 2 the file source finds nothing to play
        // and adds no block of its own.
        adapter.start();
        for (int i = 0; i < 4; ++i)
            emit device.listener()->notifyRowdata(m_clip.frames.at(i));
        adapter.stop();
        // Four frames decode to 1024 bytes, one full block. They land in the frame source's buffer
        // whichever source is selected; the selection decides only whether the callback gets the
        // block.
        QCOMPARE(adapter.rowDataDevice()->buffer.size(), 1024);
        QCOMPARE(callback.all(), current == 1 ? m_clip.reference.left(1024) : QByteArray());
    }

    // The connection to the listener lives from start to stop, once however
    // often the adapter starts; each start empties the current source's buffer.
    void framesReachTheSourceOnlyWhileRunning()
    {
        TestDevice device;
        RecordDeviceAdapter adapter(device.get());
        RecordingCallback callback;
        adapter.setCallback(&callback);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        for (int i = 0; i < 4; ++i)
            emit device.listener()->notifyRowdata(m_clip.frames.at(i));
        // Callback and selection are set, yet the frames go nowhere, since the listener is not
        // connected before the first start.
        QVERIFY(callback.blocks.isEmpty());

        adapter.start();
        adapter.start();
        for (int i = 0; i < 4; ++i)
            emit device.listener()->notifyRowdata(m_clip.frames.at(i));
        // A second connection would bring each frame twice: eight in place of four, and so two
        // blocks in place of one.
        QCOMPARE(callback.blocks.size(), 1);
        adapter.stop();
        for (int i = 0; i < 4; ++i)
            emit device.listener()->notifyRowdata(m_clip.frames.at(i));
        QCOMPARE(callback.blocks.size(), 1);
        // The frames sent after stop() added nothing, and the audio gathered before it stays
        // readable until the next start.
        QCOMPARE(adapter.rowDataDevice()->buffer.size(), 1024);
        adapter.start();
        QVERIFY(adapter.rowDataDevice()->buffer.isEmpty());
        adapter.stop();
    }

    void startAndStopBeforeAnySelection()
    {
        TestDevice device;
        RecordDeviceAdapter adapter(device.get());
        // With no current source, start and stop still make and break the listener connection and
        // pass over the source.
        adapter.start();
        emit device.listener()->notifyRowdata(m_clip.frames.at(0));
        adapter.stop();
        QCOMPARE(adapter.currentDevice(), nullptr);
        // Connected all the same: the frame readied the decoder.
        QVERIFY(adapter.rowDataDevice()->decoderReady() != 0);
    }

    void unknownTypeThrows_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("error type") << int(RecordDeviceAdapter::ErrorType);
        QTest::newRow("negative") << -1;
        QTest::newRow("past the types") << 7;
    }
    void unknownTypeThrows()
    {
        QFETCH(int, type);
        TestDevice device;
        RecordDeviceAdapter adapter(device.get());
        RecordingCallback callback;
        adapter.setCallback(&callback);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        try {
            adapter.setRecordDevice(type);
            QFAIL("no exception");
        } catch (const std::logic_error& error) {
            QCOMPARE(QString(error.what()), QString("RecordDevice::setRecordDevice ErrorType"));
        }
        // The number is kept even though it is refused, so after the exception type() does not
        // tell which source is current.
        QCOMPARE(adapter.type(), type);
        // The old source stays current, without the callback.
        QCOMPARE(adapter.currentDevice(), adapter.rowDataDevice().data());
        // Running the old source shows that the callback was taken from it before the exception:
        // the four frames would make one block, and none arrives.
        adapter.start();
        for (int i = 0; i < 4; ++i)
            emit device.listener()->notifyRowdata(m_clip.frames.at(i));
        adapter.stop();
        QVERIFY(callback.blocks.isEmpty());
    }

    void microphoneSilenceEndsTheFlowOnce_data()
    {
        QTest::addColumn<QString>("enable");
        QTest::addColumn<int>("sample"); // -1000: null data
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<int>("requests"); // per start
        QTest::newRow("zeros") << "closeflow_by_emptydata" << 0 << false << 1;
        // A level of 1 counts as silence like a level of 0, since 20 * log10(1) is 0; the 300 of
        // the speech row gives about 49.
        QTest::newRow("samples of 1 and -1") << "closeflow_by_emptydata" << 1 << true << 1;
        QTest::newRow("null data") << "closeflow_by_emptydata" << -1000 << false << 1;
        QTest::newRow("speech") << "closeflow_by_emptydata" << 300 << true << 0;
        QTest::newRow("product without the switch") << "" << 0 << false << 0;
    }
    // Digital silence (one block per 80 ms) asks for the stop once per start,
    // and every block is still delivered.
    void microphoneSilenceEndsTheFlowOnce()
    {
        QFETCH(QString, enable);
        QFETCH(int, sample);
        QFETCH(bool, alternate);
        QFETCH(int, requests);
        TestDevice device(enable);
        device.get()->actionType = ActionType_TranslationTyping;
        AudioRecord record(device.get());
        RecordingCallback callback;
        record.setCallback(&callback);
        // 2560 bytes are 1280 samples, 80 ms at 16 kHz. In the null row only the length is used,
        // not the bytes.
        QByteArray pcm = RecordTest::constantPcm(2560, qint16(sample));
        if (alternate) {
            // Negates every second sample, at byte offsets 2, 6, 10 and so on. The signed mean is
            // then 0 even for 300, so a level taken from that mean would mistake the speech row
            // for silence.
            for (int i = 2; i + 1 < pcm.size(); i += 4) {
                const qint16 negative = qint16(-sample);
                std::memcpy(pcm.data() + i, &negative, 2);
            }
        }
        const char* data = sample == -1000 ? nullptr : pcm.constData();
        // The blocks are pushed by hand through the public write() of the base class, so no
        // microphone is needed.
        QIODevice* io = &record;
        for (int run = 1; run <= 2; ++run) {
            record.start();
            TestSupport::takeLog();
            for (int i = 0; i < 5; ++i)
                QCOMPARE(io->write(data, pcm.size()), qint64(pcm.size()));
            record.stop();
            // Five silent blocks make one request, and the next start allows one more: 1 after the
            // first run, 2 after the second.
            QCOMPARE(device.requests.size(), run * requests);
            const QStringList log = TestSupport::takeLog();
            if (requests > 0 && sample == -1000)
                QCOMPARE(TestSupport::countLines(log, "Received data is null."), 5);
            else if (requests > 0)
                QCOMPARE(TestSupport::countLines(log, "Received data db is  0"), 5);
        }
        for (const QString& request : device.requests)
            QCOMPARE(request, QStringLiteral("stop %1 2 Stop").arg(int(ActionType_TranslationTyping)));
        // Two runs of five. Null data still arrives as an empty block, so the count is ten in
        // every row.
        QCOMPARE(callback.blocks.size(), 10);
        QCOMPARE(callback.all(), sample == -1000 ? QByteArray() : pcm.repeated(10));
        // Restarting the source itself keeps its buffer, which holds both runs here. In
        // framesReachTheSourceOnlyWhileRunning the start goes through RecordDeviceAdapter, and
        // there the buffer is emptied.
        QCOMPARE(record.buffer, callback.all());
    }

    void workHandlerDrivesTheSource()
    {
        JournalDevice source;
        RecordWorkHandler handler(&source);
        TestSupport::takeLog();
        QVERIFY(handler.startHandle());
        QVERIFY(handler.stopHandle());
        QCOMPARE(source.calls, (QStringList{"start", "stop"}));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "[Workflow] RecordAdapter::startHandle()"),
                 1);
        auto message = QSharedPointer<WorkMessage>::create(nullptr);
        message->type = NodeType_Device;
        // The handler answers a message with null: it drives the source, while the blocks enter
        // the flow through RecordCallbackAdapter.
        QVERIFY(handler.messageHandle(message).isNull());
    }

    // Each block: its level to the status, one NodeType_Device message that
    // points at the block itself to every successor of the first node.
    void callbackAdapterDispatchesEveryBlock()
    {
        TestDevice device;
        auto first = QSharedPointer<AsynWorkNode>::create("Node Start&Device",
                                                          QSharedPointer<JournalHandle>::create());
        auto handleA = QSharedPointer<JournalHandle>::create();
        auto handleB = QSharedPointer<JournalHandle>::create();
        first->addNext(QSharedPointer<WorkNode>::create("a", handleA));
        first->addNext(QSharedPointer<WorkNode>::create("b", handleB));
        RecordCallbackAdapter adapter(first);
        // A new adapter has neither context nor status; both are set separately, before the blocks
        // come.
        QCOMPARE(adapter.context(), nullptr);
        QVERIFY(adapter.recordStatus().isNull());
        adapter.setContext(device.get());
        auto status = QSharedPointer<RecordTest::RecordingStatus>::create();
        adapter.setRecordStatus(status);

        QByteArray loud = RecordTest::constantPcm(1024, 1000);
        QByteArray quiet = RecordTest::constantPcm(1024, 10);
        QByteArray silent = RecordTest::constantPcm(256, 0);
        adapter.onData(loud);
        adapter.onData(quiet);
        adapter.onData(silent);
        // The levels fit 20 * log10 of the constant sample: 1000 gives 60 and 10 gives 20. Zeros,
        // which have no logarithm, are reported as 0.
        QCOMPARE(status->levels, (QList<int>{60, 20, 0}));
        QCOMPARE(handleA->blocks, (QList<QByteArray>{loud, quiet, silent}));
        QCOMPARE(handleB->blocks, handleA->blocks);
        // The payload is the address of the caller's own array, not of a copy. It is good only as
        // long as that array lives, so a handler that keeps a block has to copy it.
        QCOMPARE(handleA->payloads.first(), static_cast<void*>(&loud));
        QCOMPARE(handleA->contexts.first(), device.get());

        // A status cleared: blocks still flow, no level is reported.
        adapter.setRecordStatus({});
        // The status may be taken away between blocks, so it has to be checked for null at each
        // one.
        adapter.onData(loud);
        QCOMPARE(status->levels.size(), 3);
        QCOMPARE(handleA->blocks.size(), 4);
    }

    void pcmDumpOnlyWithTheSetting_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("EnableRawFileSave on") << true;
        QTest::newRow("EnableRawFileSave off") << false;
    }
    void pcmDumpOnlyWithTheSetting()
    {
        QFETCH(bool, enabled);
        // Set before the file is opened: with the setting off, openRawDataFile() leaves no file
        // behind.
        Configurations::instance().enableRawFileSave = enabled;
        AppHelper::instance()->openRawDataFile(AppHelper::RawDataPcm, "dump");
        RecordCallbackAdapter adapter(
            QSharedPointer<AsynWorkNode>::create("first", QSharedPointer<JournalHandle>::create()));
        QByteArray block = RecordTest::constantPcm(1024, 300);
        adapter.onData(block);
        adapter.onData(block);
        AppHelper::instance()->closeRawDataFiles();
        const QString dump = m_app->filePath("/record/rawdata/dump.pcm");
        QCOMPARE(TestSupport::readFile(dump), enabled ? block + block : QByteArray());
        // readFile() gives empty bytes for a missing file too, so this check is what tells an
        // empty dump from none.
        QCOMPARE(QFile::exists(dump), enabled);
    }

    // Device frames through the adapter, the callback adapter and the first
    // node to the speech node's handler: the PCM of sbcdec, in blocks of 1024.
    void framesThroughTheFlow()
    {
        TestDevice device;
        RecordDeviceAdapter source(device.get());
        // The first node stands at both ends of the source: its handler starts and stops it, and
        // the callback hands the blocks back to the same node for its successors.
        auto first = QSharedPointer<AsynWorkNode>::create("Node Start&Device",
                                                          QSharedPointer<RecordWorkHandler>::create(&source));
        auto speech = QSharedPointer<JournalHandle>::create();
        first->addNext(QSharedPointer<AsynWorkNode>::create("Node ASR", speech));
        RecordCallbackAdapter callback(first);
        callback.setContext(device.get());
        source.setCallback(&callback);
        // Selected before first->start(), which starts whatever source is current at that moment.
        source.setRecordDevice(RecordDeviceAdapter::RawDataType);
        first->start();
        for (const QByteArray& frame : m_clip.frames)
            emit device.listener()->notifyRowdata(frame);
        first->stop();
        // Joined, the seven blocks equal the reference, so none is lost, doubled or out of order
        // on the way.
        QCOMPARE(speech->blocks.size(), 7);
        QCOMPARE(speech->blocks.join(), m_clip.reference);
        QCOMPARE(speech->blocks.first().size(), 1024);
        QCOMPARE(source.rowDataDevice()->buffer, m_clip.reference);
    }
};

CORVANE_TEST_GUI_MAIN(TestRecordAdapter)
#include "tst_recordadapter.moc"
