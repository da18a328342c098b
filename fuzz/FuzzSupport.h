#pragma once

// What every fuzz target shares: the process set-up the program makes at start
// (an application object, the UTF-8 locale codec), a private application
// folder the target writes its input into, and checks that end the run.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

// Creates the application object (offscreen), sets the locale codec, lets
// every log statement be built (at trace level, with no destination) and makes
// a fresh application folder that AppHelper::appDir() then names. Qt's own
// messages are dropped: a parser's warnings at every input would only slow the
// fuzzer down.
void init();

// The application folder made by init().
QString appDir();

// Writes bytes to appDir() + relative ("/config/..."), making its folders,
// replacing what was there.
void writeAppFile(const QString& relative, const QByteArray& bytes);
void removeAppFile(const QString& relative);

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// Splits the input at its first zero byte: the part before it, and the rest
// after it (empty when there is none).
void split(const QByteArray& input, QByteArray* first, QByteArray* rest);

[[noreturn]] void fail(const char* file, int line, const char* condition);

} // namespace Fuzz

// A property the parser must keep for every input; a broken one is a finding.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            Fuzz::fail(__FILE__, __LINE__, #condition);                                                      \
    } while (0)

// The set-up of a target: put once at file scope.
#define FUZZ_INIT()                                                                                          \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                       \
    {                                                                                                        \
        Fuzz::init();                                                                                        \
        return 0;                                                                                            \
    }
