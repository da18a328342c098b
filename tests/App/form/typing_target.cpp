// A program of its own with one line edit, the focused application that the
// XTest typing test types into. It prints "window <id>" once shown and
// "text <Base64 of the UTF-8 text>" after every change of the text.
#include <QApplication>
#include <QLineEdit>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setGeometry(100, 100, 600, 60);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().toBase64().constData());
        std::fflush(stdout);
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    std::printf("window %llu\n", static_cast<unsigned long long>(edit.winId()));
    std::fflush(stdout);
    return app.exec();
}
