#pragma once

// The HID calls of the program, behind an interface of its own: hidapi for
// real devices, a loopback backend that replays scripted devices in tests.
// Header-only apart from the process-wide choice, so a backend needs nothing
// else of the program.

#include <QByteArray>
#include <QString>
#include <QVector>

// One HID interface as the enumeration reports it.
struct HidDeviceEntry
{
    QByteArray path;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    QString serialNumber;
    unsigned short releaseNumber = 0;
    QString manufacturer;
    QString product;
    unsigned short usagePage = 0;
    unsigned short usage = 0;
    int interfaceNumber = -1;
};

// One open HID interface; deleting it closes it. read and write may be called
// from different threads at once (a listener reads while the main thread
// writes commands).
class IHidDevice
{
public:
    virtual ~IHidDevice() = default;
    // Up to length bytes of the next input report; waits up to timeoutMs (-1
    // without end). The byte count, 0 when the time ran out, -1 on failure.
    virtual int read(unsigned char* data, int length, int timeoutMs) = 0;
    // The byte count written, -1 on failure.
    virtual int write(const unsigned char* data, int length) = 0;
    // The last failure's text.
    virtual QString error() const = 0;
};

class IHidBackend
{
public:
    virtual ~IHidBackend() = default;
    // 0 on success, -1 on failure.
    virtual int init() = 0;
    virtual int exit() = 0;
    // The interfaces with these ids (0 = any), in the system's order.
    virtual QVector<HidDeviceEntry> enumerate(unsigned short vendorId, unsigned short productId) = 0;
    // The interface at the path, owned by the caller; null on failure.
    virtual IHidDevice* open(const QByteArray& path) = 0;
    // The text of the last failure not tied to an open device.
    virtual QString error() const = 0;
};

// The process-wide backend: the platform's (hidapi), unless a test set one.
IHidBackend* hidBackend();
// Tests: the backend to use from now on (not owned); null restores the platform's.
void setHidBackend(IHidBackend* backend);
// The platform's backend, chosen by systems/CMakeLists.txt.
IHidBackend* platformHidBackend();
