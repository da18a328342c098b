// Another X client for the selected-text tests: each line read from standard
// input becomes its PRIMARY selection, as when a user selects text in some
// program; "set" is printed once the selection is taken. Ends at the end of
// its input.
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(n));
        std::string::size_type end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const QString text = QString::fromUtf8(pending.data(), int(end));
            pending.erase(0, end + 1);
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
            std::printf("set\n");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
