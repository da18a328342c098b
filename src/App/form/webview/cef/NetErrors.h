#pragma once

#include <QString>

// Chromium's network error numbers by name ("ERR_NAME_NOT_RESOLVED" is -105).
// QtWebEngine 5 reports a failed load without its number; the error page names
// the error, and the number is found here.
namespace NetErrors {

constexpr int Failed = -2;
constexpr int Aborted = -3;

// The number of an error name, with or without "net::"; Failed for names the
// table lacks.
int codeOf(const QString& name);

} // namespace NetErrors
