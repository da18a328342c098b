// The fields reporters copy from the current device (serial number, model,
// device type) while its listener thread fills them.
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"

#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

// Lets one writer thread and three reader threads share a single device record, then checks that
// no reader got a damaged copy. The writer sets all three fields each round, while the readers
// take copies through the global currentDevice until the done flag ends their loop. Once the
// threads are joined, the main thread copies the record again and expects the values of the last
// round.
class TestDeviceFields : public QObject
{
    Q_OBJECT

private slots:
    // Enough rounds that a sanitizer build (and, mostly, a plain one) sees the
    // heap break when a write goes around the record's lock.
    void snapshotsWhileTheListenerWrites()
    {
        DeviceContext context;
        context.device = new DeviceHardwareInfo;
        currentDevice = &context;

        const int rounds = 200000;
        std::atomic<bool> done{false};
        std::atomic<int> bad{0};
        std::atomic<long> copies{0};
        // Anchored at both ends, so a text with a damaged start or tail fails to match and counts
        // as bad.
        const QRegularExpression serialForm(
            QStringLiteral("^pravik-serial-number-([0-9]+)-of-the-listener$"));

        std::unique_ptr<QThread> writer(QThread::create([&] {
            for (int i = 0; i < rounds; ++i) {
                context.device->setSerialNumber(
                    QStringLiteral("pravik-serial-number-%1-of-the-listener").arg(i));
                context.device->setModel(i);
                context.setDeviceType(i % 2);
            }
            done = true;
        }));
        std::vector<std::unique_ptr<QThread>> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back(QThread::create([&, r] {
                while (!done) {
                    // Reader 1 goes through snapshot() and readers 0 and 2 through snapshotOf(),
                    // so both routes run against the writer.
                    const DeviceSnapshot s =
                        r % 2 ? currentDevice.snapshot() : currentDevice.snapshotOf(&context);
                    ++copies;
                    if (!s.valid || s.deviceType < 0 || s.deviceType > 2 || s.model < 0)
                        ++bad;
                    // An empty serial number is accepted because a reader may copy before the
                    // writer's first round.
                    if (!s.serialNumber.isEmpty() && !serialForm.match(s.serialNumber).hasMatch())
                        ++bad;
                }
            }));
        }
        for (auto& t : readers)
            t->start();
        writer->start();
        QVERIFY(writer->wait(120000));
        for (auto& t : readers)
            QVERIFY(t->wait(10000));
        // The global lets go of the stack context before it is destroyed; snapshotOf() below is
        // handed the context directly.
        currentDevice = nullptr;

        QVERIFY(copies > 0);
        QCOMPARE(bad.load(), 0);
        const DeviceSnapshot last = currentDevice.snapshotOf(&context);
        QCOMPARE(last.serialNumber,
                 QStringLiteral("pravik-serial-number-%1-of-the-listener").arg(rounds - 1));
        QCOMPARE(last.model, rounds - 1);
        QCOMPARE(last.deviceType, (rounds - 1) % 2);
    }
};

CORVANE_TEST_MAIN(TestDeviceFields)
#include "tst_devicefields.moc"
