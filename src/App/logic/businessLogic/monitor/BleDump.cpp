/*
 * Keeps one text stream for the whole process behind one mutex, so lines from different threads do
 * not mix and the target cannot change in the middle of a line.
 */
#include "logic/businessLogic/monitor/BleDump.h"

#include <QTextStream>

#include <memory>
#include <mutex>

namespace {

std::mutex& dumpMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<QTextStream>& dumpStream()
{
    static std::unique_ptr<QTextStream> stream;
    return stream;
}

} // namespace

namespace BleDump {

void setDevice(QIODevice* device)
{
    std::lock_guard<std::mutex> lock(dumpMutex());
    // Buffered text must reach the old device before its stream is replaced.
    if (dumpStream())
        dumpStream()->flush();
    dumpStream().reset();
    if (!device)
        return;
    dumpStream() = std::make_unique<QTextStream>(device);
    dumpStream()->setCodec("UTF-8");
}

bool isOpen()
{
    std::lock_guard<std::mutex> lock(dumpMutex());
    return dumpStream() != nullptr;
}

void writeLine(const QString& text)
{
    std::lock_guard<std::mutex> lock(dumpMutex());
    if (!dumpStream())
        return;
    *dumpStream() << text << '\n';
    dumpStream()->flush();
}

} // namespace BleDump
