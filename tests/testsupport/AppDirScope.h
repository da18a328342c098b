#pragma once

// For tests that link CorvaneApp: a TempAppDir that the program takes as its
// application folder (AppHelper::appDir) while the object lives. Header-only, so
// the testsupport library itself stays free of the program's code.

#include "TestSupport.h"
#include "util/AppHelper.h"

#include <QDir>

namespace TestSupport {

class AppDirScope : public TempAppDir
{
public:
    AppDirScope() { AppHelper::setAppDirForTesting(path()); }
    ~AppDirScope() { AppHelper::setAppDirForTesting(QString()); }
    AppDirScope(const AppDirScope&) = delete;
    AppDirScope& operator=(const AppDirScope&) = delete;

    // Creates appDir() + relative (relative starts with "/") and returns it.
    QString makeDir(const QString& relative) const
    {
        const QString full = filePath(relative);
        QDir().mkpath(full);
        return full;
    }
};

} // namespace TestSupport
