#pragma once

// For tests with real pages on QtWebEngine: load a page, run a script and
// wait for its value, wait for what a page collects.

#include "form/webview/cef/QCefView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextCodec>

#include <unistd.h>

// The test main of real pages. Chromium's sandbox refuses to run as root; as
// any other user it stays on.
#define CORVANE_TEST_BROWSER_MAIN(TestObject)                                                                \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        if (geteuid() == 0)                                                                                  \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                                     \
        QApplication app(argc, argv);                                                                        \
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

namespace WebviewTest {

// Runs the code in the main frame and waits for its value.
inline QVariant eval(QCefView& view, const QString& code)
{
    static int nextContext = 1000;
    const int context = nextContext++;
    QVariant value;
    bool done = false;
    const QMetaObject::Connection c = QObject::connect(&view, &QCefView::reportJavascriptResult, &view,
                                                       [&](int, qint64, int ctx, const QVariant& result) {
                                                           if (ctx == context) {
                                                               value = result;
                                                               done = true;
                                                           }
                                                       });
    if (view.executeJavascriptWithResult(0, code, QString(), context))
        (void)QTest::qWaitFor([&] { return done; }, 10000);
    QObject::disconnect(c);
    return value;
}

inline bool load(QCefView& view, const QString& url)
{
    QSignalSpy ended(&view, &QCefView::loadEnd);
    view.navigateToUrl(url);
    return ended.wait(20000);
}

// Waits until the page's array has an entry and gives the first.
inline QVariant firstOf(QCefView& view, const QString& array)
{
    QVariant first;
    (void)QTest::qWaitFor(
        [&] {
            first = eval(view, QStringLiteral("window.%1.length ? window.%1[0] : null").arg(array));
            return first.isValid() && !first.isNull();
        },
        10000);
    return first;
}

} // namespace WebviewTest
