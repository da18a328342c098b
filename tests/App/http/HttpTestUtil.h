#pragma once

#include "TestSupport.h"

#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"

#include "QsLog.h"
#include "QsLogDest.h"

#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

namespace HttpTest {

inline QStringList& collected()
{
    static QStringList lines;
    return lines;
}

inline void collect(const QString& message, QsLogging::Level)
{
    collected() << message;
}

// Every log line written while the object lives (the log is rebuilt for it).
class LogLines
{
public:
    explicit LogLines(QsLogging::Level level = QsLogging::TraceLevel)
    {
        QsLogging::Logger::destroyInstance();
        collected().clear();
        QsLogging::Logger::instance().setLoggingLevel(level);
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&collect));
    }
    ~LogLines() { QsLogging::Logger::destroyInstance(); }

    QStringList lines() const { return collected(); }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : collected())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    QString all() const { return collected().join(QLatin1Char('\n')); }
};

// A private application folder with a settings file.
class AppFolder
{
public:
    AppFolder()
    {
        QDir().mkpath(m_dir.filePath("config"));
        AppHelper::setAppDirForTesting(m_dir.path());
    }
    ~AppFolder() { AppHelper::setAppDirForTesting(QString()); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(m_dir.filePath("config/quillet.ini"), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

private:
    TestSupport::TempAppDir m_dir;
};

// What a raw interceptor's handlers saw.
struct Outcome
{
    QStringList events;
    QString text;
    int code = 0;
    QPointer<HttpRequest::RawHttpInterceptor> interceptor;

    bool finished() const { return interceptor.isNull(); }
};

inline HttpRequest::RawHttpInterceptor* record(HttpClient& client, Outcome& outcome)
{
    auto* interceptor = new HttpRequest::RawHttpInterceptor(&client, HttpHelper::instance());
    client.interceptor(interceptor);
    interceptor->success([&outcome](const QString& body) {
        outcome.events << QStringLiteral("success");
        outcome.text = body;
    });
    interceptor->fail([&outcome](const QString& text, int code) {
        outcome.events << QStringLiteral("fail");
        outcome.text = text;
        outcome.code = code;
    });
    interceptor->complete([&outcome] { outcome.events << QStringLiteral("complete"); });
    outcome.interceptor = interceptor;
    return interceptor;
}

} // namespace HttpTest
