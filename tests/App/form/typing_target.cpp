// A Qt text editor in a program of its own, a focused application that the
// typing tests type into. It prints "window <id>" once shown and
// "text <Base64 of the UTF-8 text>" after every change of the text. Lines on
// its standard input: "clear" empties the editor.
#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.setGeometry(100, 100, 600, 300);
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&edit] {
        std::printf("text %s\n", edit.toPlainText().toUtf8().toBase64().constData());
        std::fflush(stdout);
    });
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        // Every whole line that has come: several may come in one read.
        char data[4096];
        const ssize_t got = ::read(0, data, sizeof data);
        if (got <= 0) {
            commands.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(data, int(got));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line == "clear")
                edit.clear();
        }
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    std::printf("window %llu\n", static_cast<unsigned long long>(edit.winId()));
    std::fflush(stdout);
    return app.exec();
}
