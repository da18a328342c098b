// Prints the engines' client identity and whether its warning was logged.
#include "IEngine.h"
#include "LogCollector.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestSupport::installLogCollector();
    const QString id = IEngine::authId();
    const bool warned = TestSupport::countLines(TestSupport::takeLog(), "没有获取到有效的mac地址") > 0;
    std::printf("%s %s\n", qPrintable(id), warned ? "warned" : "quiet");
    return 0;
}
