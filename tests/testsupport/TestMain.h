#pragma once

#include <QApplication>
#include <QTest>
#include <QTextCodec>

// QTEST_MAIN with the UTF-8 locale codec that start-up installs.
#define CORVANE_TEST_MAIN_APP(AppClass, TestObject)                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        AppClass app(argc, argv);                                                                            \
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define CORVANE_TEST_MAIN(TestObject) CORVANE_TEST_MAIN_APP(QCoreApplication, TestObject)
#define CORVANE_TEST_GUI_MAIN(TestObject) CORVANE_TEST_MAIN_APP(QApplication, TestObject)
