/*
 * Each row of flags goes through the CMake script in a separate cmake process, the printed result
 * is compared with the expected text, and a tiny program is then compiled with it.
 */
#include "TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

// The line-tables option rewrites the debug flags of the build type; what it
// makes of them must still be flags the compiler takes.
class TestLineTables : public QObject
{
    Q_OBJECT

private:
    // Returns what the script printed to standard error, where message() writes by default. A
    // failure comes back as marker text, so the comparison fails and shows the cause.
    static QString lineTables(const QString& flags)
    {
        QProcess cmake;
        // The -D definition has to precede -P for the script to see it. As one list element, flags
        // containing spaces stay a single argument.
        cmake.start(QStringLiteral(CMAKE_PROGRAM),
                    {QStringLiteral("-DFLAGS=") + flags, QStringLiteral("-P"), QStringLiteral(LINE_TABLES_SCRIPT)});
        if (!cmake.waitForFinished(60000) || cmake.exitCode() != 0)
            return QStringLiteral("<cmake failed: %1>").arg(QString::fromLocal8Bit(cmake.readAllStandardError()));
        return QString::fromLocal8Bit(cmake.readAllStandardError()).trimmed();
    }

private slots:
    void rewritesDebugFlags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build type default") << "-O2 -g -DNDEBUG" << "-O2 -g1 -DNDEBUG";
        QTest::newRow("already line tables") << "-O2 -g1 -DNDEBUG" << "-O2 -g1 -DNDEBUG";
        QTest::newRow("levels and gdb") << "-g3 -ggdb -ggdb3 -g2" << "-g1 -g1 -g1 -g1";
        QTest::newRow("other -g flags kept") << "-g0 -gsplit-dwarf -gdwarf-4" << "-g0 -gsplit-dwarf -gdwarf-4";
        // Only whole flags are rewritten: the -g inside the macro definition stays, the separate
        // one becomes -g1.
        QTest::newRow("macro named -g") << "-O2 -DGUARD=-g -g" << "-O2 -DGUARD=-g -g1";
        QTest::newRow("extra spaces") << "  -O2   -g  " << "-O2 -g1";
        QTest::newRow("empty") << "" << "";
    }
    void rewritesDebugFlags()
    {
        QFETCH(QString, flags);
        QFETCH(QString, expected);
        const QString result = lineTables(flags);
        QCOMPARE(result, expected);

        // The compiler of this build takes what came out.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile source(dir.filePath("t.cpp"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("int main() { return 0; }\n");
        // Closing flushes the text to disk before the compiler reads it.
        source.close();
        // No shell splits the text here, so each flag must be its own argument; an empty result
        // adds none.
        QStringList args = result.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        args << "-c" << source.fileName() << "-o" << dir.filePath("t.o");
        QProcess compiler;
        compiler.start(QStringLiteral(CXX_COMPILER), args);
        QVERIFY(compiler.waitForFinished(60000));
        QVERIFY2(compiler.exitCode() == 0, compiler.readAllStandardError().constData());
    }
};

CORVANE_TEST_MAIN(TestLineTables)
#include "tst_linetables.moc"
