#pragma once

// A HID backend that replays scripted devices in the test process: their ids,
// strings and usage page in the enumeration, their queued reports to reads,
// a log of what was written to them, and a failure after a number of reads.
// Install it with setHidBackend(&backend) (device/hid/IHidBackend.h).

#include "device/hid/IHidBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace TestSupport {

struct ScriptedHidDevice
{
    HidDeviceEntry entry;
    // One report per read, in order (each typically 32 bytes).
    QList<QByteArray> reports;
    // Reads after this many fail with -1; -1 never.
    int failAfterReads = -1;
    bool openFails = false;
};

class LoopbackHidBackend : public IHidBackend
{
public:
    LoopbackHidBackend() = default;
    ~LoopbackHidBackend() override;
    LoopbackHidBackend(const LoopbackHidBackend&) = delete;
    LoopbackHidBackend& operator=(const LoopbackHidBackend&) = delete;

    // Plugs a device in (its path names it); one with the same path is replaced.
    void addDevice(const ScriptedHidDevice& device);
    // Unplugs it: it leaves the enumeration, and reads of open handles fail.
    void removeDevice(const QByteArray& path);
    // One more report for the device; a read waiting for it wakes.
    void queueReport(const QByteArray& path, const QByteArray& report);
    // From now on the device answers every write that starts with prefix by
    // the report (in place of an earlier answer to the prefix), delayMs after
    // the write, as a device takes its time: a read waiting then is not woken,
    // it finds the report when it looks again.
    void answerWrites(const QByteArray& path, const QByteArray& prefix, const QByteArray& report, int delayMs);
    // Every write to the device so far, oldest first.
    QList<QByteArray> writes(const QByteArray& path) const;
    int reads(const QByteArray& path) const;
    int openCount(const QByteArray& path) const;
    int initCount() const;

    int init() override;
    int exit() override;
    QVector<HidDeviceEntry> enumerate(unsigned short vendorId, unsigned short productId) override;
    IHidDevice* open(const QByteArray& path) override;
    QString error() const override;

    struct State;

private:
    std::shared_ptr<State> state(const QByteArray& path) const;

    mutable std::mutex m_mutex;
    std::map<QByteArray, std::shared_ptr<State>> m_devices;
    QList<QByteArray> m_order;
    QString m_error;
    int m_initCount = 0;
};

} // namespace TestSupport
