/*
 * Tests TokenProtector, which turns a token into Base64 text with a key kept in a file, and back
 * again. protect() makes the key file when needed; unprotect() never does, and answers Ok,
 * NotProtected or Failed. Tests that need a key path use folder names of their own inside one
 * temporary folder, so a key made by one does not affect another. Besides the round trip they
 * cover file modes, damaged, missing and linked key files, and first use from many threads.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "util/crypto/TokenProtector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <functional>

#include <sys/stat.h>

namespace {

// Returns the permission bits, or -1, which no real mode equals, when the path cannot be read.
// lstat() looks at a symbolic link itself, not at its target.
int modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type: 0100600 for a regular file becomes 0600.
    return st.st_mode & 0777;
}

} // namespace

class TestTokenProtector : public QObject
{
    Q_OBJECT

    TestSupport::TempAppDir m_dir;
    // Each name gets a folder of its own, so folder mode and content can be checked too. The
    // folder is not created here; tests that place a file before protect() has run must make it
    // first.
    QString keyPath(const QString& name) const { return m_dir.filePath("/" + name + "/token.key"); }

private slots:
    void defaultKeyFileIsInTheUsersConfigFolder()
    {
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        // With the variable unset, the expected path would shrink to "/Corvane/token.key" and the
        // comparison would say little.
        QVERIFY(!config.isEmpty());
        QCOMPARE(TokenProtector::defaultKeyFile(), config + "/Corvane/token.key");
        QCOMPARE(TokenProtector().keyFile(), config + "/Corvane/token.key");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("jwt") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_";
        QTest::newRow("chinese") << QString::fromUtf8("令牌 with blanks");
        QTest::newRow("one char") << "x";
        QTest::newRow("long") << QString(5000, QLatin1Char('t'));
    }
    void roundTrip()
    {
        QFETCH(QString, plain);
        const TokenProtector protector(keyPath("roundtrip"));
        QString stored;
        QString again;
        QVERIFY(protector.protect(plain, &stored));
        QVERIFY(protector.protect(plain, &again));
        QVERIFY(stored != again); // a fresh nonce each time
        // Shorter texts are left out because one like "x" can turn up in Base64 by chance.
        if (plain.size() >= 8)
            QVERIFY(!stored.contains(plain.left(8)));
        // With this option a foreign character makes the result false; by default the decoder
        // would skip it.
        QVERIFY(QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));

        QString back;
        QCOMPARE(protector.unprotect(stored, &back), TokenProtector::Result::Ok);
        QCOMPARE(back, plain);
        // A second protector on the same key file (another process) reads it too.
        QCOMPARE(TokenProtector(keyPath("roundtrip")).unprotect(again, &back), TokenProtector::Result::Ok);
        QCOMPARE(back, plain);
    }

    void keyFileIsPrivateBase64()
    {
        const QString path = keyPath("fresh");
        const TokenProtector protector(path);
        QString plain;
        // Reading never creates a key.
        QCOMPARE(protector.unprotect(QString::fromLatin1(QByteArray("CVT1" + QByteArray(40, 'a')).toBase64()),
                                     &plain),
                 TokenProtector::Result::Failed);
        QVERIFY(!QFile::exists(path));

        QString stored;
        QVERIFY(protector.protect("secret", &stored));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700);
        const QByteArray text = TestSupport::readFile(path).trimmed();
        const auto key = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(key);
        // The key is 32 bytes long, which is 44 characters of Base64 text in the file.
        QCOMPARE(key.decoded.size(), 32);
        // No temporary files are left beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"token.key"});
    }

    void notProtected_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        // The dots here and the dashes in the next row are not in the standard Base64 alphabet.
        QTest::newRow("jwt") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig";
        QTest::newRow("uuid") << "3f2c9a1e-8d7b-4c6a-9e5f-0a1b2c3d4e5f";
        // Decodes well but does not start with CVT1.
        QTest::newRow("base64 of something else")
            << QString::fromLatin1(QByteArray("just some bytes here, long enough").toBase64());
        QTest::newRow("magic but too short") << QString::fromLatin1(QByteArray("CVT1short").toBase64());
    }
    void notProtected()
    {
        QFETCH(QString, stored);
        // Filled beforehand to show that unprotect() empties the output even when it gives no
        // token.
        QString plain = "left over";
        QString why;
        // No key file exists at this path, so telling unprotected text apart needs no key.
        QCOMPARE(TokenProtector(keyPath("plain")).unprotect(stored, &plain, &why),
                 TokenProtector::Result::NotProtected);
        QCOMPARE(plain, QString());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("another key") << "other"
                                     << "another key";
        // A changed byte gives the same reason as a wrong key. The rows hold just a part of the
        // message, which is searched for in the full one.
        QTest::newRow("changed byte") << "tamper"
                                      << "another key";
        QTest::newRow("key file removed") << "nokey"
                                          << "no key file";
        QTest::newRow("key file damaged") << "damaged"
                                          << "does not hold a key";
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString path = keyPath("fail-" + kind);
        QString stored;
        QVERIFY(TokenProtector(path).protect("the-secret", &stored));

        TokenProtector reader(path);
        if (kind == "other") {
            reader = TokenProtector(keyPath("fail-other-2"));
            QString dummy;
            // Without this, the reader would fail with "no key file" and the case of two different
            // keys would go untested.
            QVERIFY(reader.protect("x", &dummy)); // has a key of its own
        } else if (kind == "tamper") {
            QByteArray bytes = QByteArray::fromBase64(stored.toLatin1());
            // XOR with 1 always changes the byte. It lies near the end, away from the leading
            // CVT1, so the text is still recognised as protected and ends as Failed.
            bytes[bytes.size() - 20] = char(bytes[bytes.size() - 20] ^ 0x01);
            stored = QString::fromLatin1(bytes.toBase64());
        } else if (kind == "nokey") {
            QVERIFY(QFile::remove(path));
        } else if (kind == "damaged") {
            QVERIFY(TestSupport::writeFile(path, "not a key\n"));
        }

        QString plain = "left over";
        QString reason;
        QCOMPARE(reader.unprotect(stored, &plain, &reason), TokenProtector::Result::Failed);
        QCOMPARE(plain, QString());
        QVERIFY2(reason.contains(why), qPrintable(reason));
        // The reason can go into a message or log only if it does not quote the token.
        QVERIFY(!reason.contains("the-secret"));
    }

    void damagedKeyIsReplacedOnProtect()
    {
        const QString path = keyPath("replace");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(TestSupport::writeFile(path, "garbage"));
        const TokenProtector protector(path);
        QString stored, plain;
        // protect() puts a new key in place of the unreadable one, while unprotect() reports
        // Failed for a damaged file, as failures() shows.
        QVERIFY(protector.protect("after", &stored));
        QCOMPARE(protector.unprotect(stored, &plain), TokenProtector::Result::Ok);
        QCOMPARE(plain, QString("after"));
    }

    void looseKeyFileIsTightened()
    {
        const QString path = keyPath("loose");
        const TokenProtector protector(path);
        QString stored, plain;
        QVERIFY(protector.protect("t", &stored));
        // 0644 lets group and others read the key.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        // Reading alone must bring the mode back to 0600; no protect() call follows.
        QCOMPARE(protector.unprotect(stored, &plain), TokenProtector::Result::Ok);
        QCOMPARE(modeOf(path), 0600);
    }

    void symlinkedKeyFileIsRefused()
    {
        // The target is a valid key and the text was made with it, so the link is the one thing
        // that can cause the refusal.
        const QString real = keyPath("target");
        QString stored;
        QVERIFY(TokenProtector(real).protect("t", &stored));
        const QString link = keyPath("linked");
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
        QVERIFY(QFile::link(real, link));
        QString plain, why;
        QCOMPARE(TokenProtector(link).unprotect(stored, &plain, &why), TokenProtector::Result::Failed);
        QVERIFY(!TokenProtector(link).protect("t", &stored, &why));
        QVERIFY2(!why.isEmpty(), "a reason is given");
    }

    // Twelve tasks start without a key file, each with its own protector, as separate processes
    // would. If two of them kept different keys, the texts made with the lost key would come back
    // as Failed.
    void firstUseFromManyThreadsAgreesOnOneKey()
    {
        const QString path = keyPath("race");
        QList<int> runs;
        for (int i = 0; i < 12; ++i)
            runs << i;
        const QStringList stored = QtConcurrent::blockingMapped<QStringList>(
            runs, std::function<QString(int)>([path](int i) {
                QString out;
                // The result is not checked here. A failure leaves out empty, which the loop below
                // catches because unprotect() answers NotProtected for empty text.
                TokenProtector(path).protect(QStringLiteral("token-%1").arg(i), &out);
                return out;
            }));
        // blockingMapped() keeps the order of its input, so entry i belongs to token i.
        for (int i = 0; i < stored.size(); ++i) {
            QString plain;
            QCOMPARE(TokenProtector(path).unprotect(stored.at(i), &plain), TokenProtector::Result::Ok);
            QCOMPARE(plain, QStringLiteral("token-%1").arg(i));
        }
    }
};

CORVANE_TEST_MAIN(TestTokenProtector)
#include "tst_tokenprotector.moc"
