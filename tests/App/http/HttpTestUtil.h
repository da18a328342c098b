/*
 * Gives the HTTP tests ways to watch a request from outside: the log text written meanwhile, a
 * settings file in a private folder, and the calls that reach an interceptor's handlers. record()
 * attaches an interceptor whose handlers write into an Outcome, and a test then waits for that
 * Outcome's weak pointer to turn null.
 */
#pragma once

#include "AppDirScope.h"
#include "LogCollector.h"

#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

namespace HttpTest {

// Every log line written while the object lives.
class LogLines
{
public:
    explicit LogLines(QsLogging::Level level = QsLogging::TraceLevel)
    {
        TestSupport::installLogCollector(level);
    }

    QStringList lines()
    {
        // Taken lines are kept, so count() followed by all() still covers the earlier part of the
        // log.
        m_lines += TestSupport::takeLog();
        return m_lines;
    }
    int count(const QString& text) { return TestSupport::countLines(lines(), text); }
    QString all() { return lines().join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};

// A private application folder with a settings file.
class AppFolder : public TestSupport::AppDirScope
{
public:
    AppFolder() { makeDir("/config"); }

    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(filePath("/config/quillet.ini"), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
};

// What a raw interceptor's handlers saw.
struct Outcome
{
    QStringList events;
    QString text;
    int code = 0;
    QPointer<HttpRequest::RawHttpInterceptor> interceptor;

    // Deletion of the interceptor is the end signal; an Outcome not yet passed to record() also
    // counts as finished.
    bool finished() const { return interceptor.isNull(); }
};

// The handlers hold the outcome by reference, so it must outlive the interceptor.
inline HttpRequest::RawHttpInterceptor* record(HttpClient& client, Outcome& outcome)
{
    auto* interceptor = HttpRequest::attachInterceptor<HttpRequest::RawHttpInterceptor>(client);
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
