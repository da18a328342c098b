#include "QsLog.h"
#include "util/Utf8Codec.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    Utf8Codec::install();

    QsLogging::Logger::instance().addDestination(QsLogging::DestinationFactory::MakeDebugOutputDestination());
    QLOG_INFO() << "Corvane" << QCoreApplication::applicationVersion() << "started";
    return 0;
}
