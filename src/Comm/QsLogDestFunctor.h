#pragma once

#include "QsLogDest.h"

#include <QObject>

namespace QsLogging {

// Forwards each line to a function, or (queued) to a Qt object's member.
class QUILLET_COMM_EXPORT FunctorDestination : public QObject, public Destination
{
    Q_OBJECT
public:
    explicit FunctorDestination(LogFunction f);
    FunctorDestination(QObject* receiver, const char* member);

    void write(const QString& message, Level level) override;
    bool isValid() override;

signals:
    void logMessageReady(const QString& message, int level);

private:
    LogFunction mLogFunction;
};

} // namespace QsLogging
