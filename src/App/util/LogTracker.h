#pragma once

#include <QString>

// Writes "[LogTracker]Begin <name>" on construction and "[LogTracker]End <name>"
// on destruction, at the given log level.
class LogTracker
{
public:
    LogTracker(const QString& name, int level);
    ~LogTracker() noexcept;
    LogTracker(const LogTracker&) = delete;
    LogTracker& operator=(const LogTracker&) = delete;

private:
    int level;
    QString name;
};

// Writes "<name> Succeeded" from succeed(), or "<name> Failed" on destruction
// when succeed() was never called.
class LogResultTracker
{
public:
    LogResultTracker(const QString& name, int level);
    ~LogResultTracker() noexcept;
    LogResultTracker(const LogResultTracker&) = delete;
    LogResultTracker& operator=(const LogResultTracker&) = delete;

    void succeed();

private:
    int level;
    bool succeeded = false;
    QString name;
};
