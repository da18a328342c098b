/*
 * Generates the main function of a test program from the name of its test class. The application
 * object is built first, with leak tracking switched off around it when AddressSanitizer is on;
 * then the locale codec is set, the test object is made and its result becomes the exit code. The
 * test object is declared after the application, so it is also destroyed before it.
 */
#pragma once

#include <QApplication>
#include <QTest>
#include <QTextCodec>

// Under AddressSanitizer: Qt's platform plug-ins keep the screens and cursors
// they make with the application object past its end, which is no leak of ours.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CORVANE_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
// Allocations made between the two calls are left out of the leak report. The calls must stay
// paired, or later leaks of the tests would go unreported too.
#define CORVANE_TEST_QT_OWN_BEGIN() __lsan_disable()
#define CORVANE_TEST_QT_OWN_END() __lsan_enable()
#else
// Without the sanitizer both expand to an empty expression, so the semicolon after them still ends
// a valid statement.
#define CORVANE_TEST_QT_OWN_BEGIN() (void)0
#define CORVANE_TEST_QT_OWN_END() (void)0
#endif

// QTEST_MAIN with the UTF-8 locale codec that start-up installs.
#define CORVANE_TEST_MAIN_APP(AppClass, TestObject)                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        CORVANE_TEST_QT_OWN_BEGIN();                                                                         \
        AppClass app(argc, argv);                                                                            \
        CORVANE_TEST_QT_OWN_END();                                                                           \
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define CORVANE_TEST_MAIN(TestObject) CORVANE_TEST_MAIN_APP(QCoreApplication, TestObject)
// For tests that need widgets or windows; QApplication loads a platform plug-in, which the plain
// variant above does without.
#define CORVANE_TEST_GUI_MAIN(TestObject) CORVANE_TEST_MAIN_APP(QApplication, TestObject)
