/*
 * Protects secrets with AES-256-GCM under a per-user key file, on systems other than Windows.
 * protect() gets the key through keyFor(), which creates or replaces the file when needed, and
 * returns magic, nonce, cipher text and tag as Base64. unprotect() takes the same layout apart and
 * never creates a key. Reading and writing the key file are kept apart in readKey() and
 * writeNewKey(), and the KeyRead result decides whether a new key may be made.
 */
#include <QtGlobal>

#ifndef Q_OS_WIN

#include "util/crypto/TokenProtector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Protected bytes: magic, nonce, cipher text, tag.
const QByteArray kMagic = QByteArrayLiteral("CVT1");
// Sizes in bytes. With the 4-byte magic, a blob is 32 bytes longer than its text: 20 bytes of
// UTF-8 give 52, or 72 characters of Base64.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// Must be called before anything else can change errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Wipes key material when it goes out of scope.
struct KeyBytes
{
    QByteArray bytes;
    ~KeyBytes()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

// Only Missing and Damaged allow a new key to be written. Refused means a file that could not be
// opened, checked or read, and it is left in place, since it may still hold the key that existing
// blobs need.
enum class KeyRead { Ok, Missing, Damaged, Refused };

KeyRead readKey(const QString& path, QByteArray* key, QString* why)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link at the key's own name fail to open, which ends as Refused
    // and not as Missing.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return KeyRead::Missing;
        setWhy(why, QStringLiteral("cannot open the key file %1: %2").arg(path, errnoText()));
        return KeyRead::Refused;
    }
    struct stat st;
    // Checked on the open descriptor and not by path, so the answers concern the very file that is
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        setWhy(why, QStringLiteral("the key file %1 is not a file of this user").arg(path));
        return KeyRead::Refused;
    }
    // Only the user may read the key; take back what someone granted to others.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        setWhy(why, QStringLiteral("cannot restrict the key file %1: %2").arg(path, errnoText()));
        return KeyRead::Refused;
    }
    char buf[256];
    QByteArray text;
    ssize_t n;
    // A proper file is 44 Base64 characters and a newline. Reading stops once 1024 bytes are held,
    // so a wrong, huge file is not loaded whole.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 1024)
        text.append(buf, static_cast<int>(n));
    // Saved here because the calls that follow may change errno; it is put back before the message
    // is built.
    const int readErrno = n < 0 ? errno : 0;
    ::close(fd);
    OPENSSL_cleanse(buf, sizeof buf);
    if (readErrno != 0) {
        // A failed read is no reason to call the key damaged and replace it.
        OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()));
        errno = readErrno;
        setWhy(why, QStringLiteral("cannot read the key file %1: %2").arg(path, errnoText()));
        return KeyRead::Refused;
    }

    // trimmed() removes the newline writeNewKey() adds, which strict decoding would reject.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()));
    if (!decoded || decoded.decoded.size() != kKeySize) {
        if (!decoded.decoded.isEmpty())
            OPENSSL_cleanse(decoded.decoded.data(), static_cast<size_t>(decoded.decoded.size()));
        setWhy(why, QStringLiteral("the key file %1 does not hold a key").arg(path));
        return KeyRead::Damaged;
    }
    *key = decoded.decoded;
    return KeyRead::Ok;
}

// Writes a new random key beside the target and moves it into place in one step.
// With replace false an existing file wins (two processes creating the key at once
// end up with the same one).
bool writeNewKey(const QString& path, bool replace, QString* why)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QFileInfo::exists(dir)) {
        // Parent folders get the usual permissions; only the last one is made private with 0700.
        // EEXIST is accepted, as another process may have created it in the meantime.
        QDir().mkpath(QFileInfo(dir).absolutePath());
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
            setWhy(why, QStringLiteral("cannot create the folder %1: %2").arg(dir, errnoText()));
            return false;
        }
    }

    KeyBytes key;
    key.bytes.resize(kKeySize);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.bytes.data()), kKeySize) != 1) {
        setWhy(why, QStringLiteral("no random bytes for a new key"));
        return false;
    }
    KeyBytes text;
    text.bytes = key.bytes.toBase64() + '\n';

    // In the target's own folder, because rename and link work only within one file system.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0) {
        setWhy(why, QStringLiteral("cannot create a key file in %1: %2").arg(dir, errnoText()));
        return false;
    }
    ::fchmod(fd, 0600);
    // A short write counts as a failure. The fsync comes before the file gets its final name, so
    // that name does not end up on a key that never reached the disk.
    const bool written =
        ::write(fd, text.bytes.constData(), static_cast<size_t>(text.bytes.size())) == text.bytes.size() &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        setWhy(why, QStringLiteral("cannot write the key file %1: %2").arg(path, errnoText()));
        ::unlink(temp.constData());
        return false;
    }

    const QByteArray target = QFile::encodeName(path);
    bool placed;
    if (replace) {
        // rename swaps the damaged file for the new one in a single step, so a reader finds one or
        // the other.
        placed = ::rename(temp.constData(), target.constData()) == 0;
    } else {
        // link does not overwrite: EEXIST means another process was first, and its key is then the
        // valid one.
        placed = ::link(temp.constData(), target.constData()) == 0 || errno == EEXIST;
        ::unlink(temp.constData());
    }
    if (!placed) {
        setWhy(why, QStringLiteral("cannot put the key file %1 in place: %2").arg(path, errnoText()));
        ::unlink(temp.constData());
        return false;
    }
    // Makes the new directory entry itself durable. This is best effort: a failure here does not
    // fail the call.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// protect() passes create as true, unprotect() as false, since a fresh key could not open an
// existing blob. The reason in why counts only when the result is false: it may be left over from
// a damaged key that was then replaced.
bool keyFor(const QString& path, bool create, QByteArray* key, QString* why)
{
    switch (readKey(path, key, why)) {
    case KeyRead::Ok:
        return true;
    case KeyRead::Refused:
        return false;
    case KeyRead::Missing:
        if (!create) {
            // readKey() gives no reason for a missing file, so it is set here.
            setWhy(why, QStringLiteral("there is no key file %1").arg(path));
            return false;
        }
        if (!writeNewKey(path, false, why))
            return false;
        break;
    case KeyRead::Damaged:
        if (!create)
            return false;
        // A damaged key cannot unprotect anything any more: replace it.
        if (!writeNewKey(path, true, why))
            return false;
        break;
    }
    // Read back from the file instead of using the generated bytes, because the key of another
    // process may have won.
    return readKey(path, key, why) == KeyRead::Ok;
}

// Owns one OpenSSL context for one message. It must not be copied, as both copies would free ctx;
// a failed allocation shows up as start() returning false.
struct CipherContext
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }

    // AES-256-GCM in one direction (encrypt 1, decrypt 0) under key and nonce, with
    // the magic as additional data, so a blob of another format never authenticates.
    bool start(int encrypt, const QByteArray& key, const unsigned char* nonce)
    {
        int len = 0;
        // The order matters: the cipher first, then the nonce length, then key and nonce, and last
        // the magic, which a null output buffer marks as additional data. Both directions must
        // pass the same magic or the tag will not match.
        return ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
               EVP_CipherInit_ex(ctx, nullptr, nullptr,
                                 reinterpret_cast<const unsigned char*>(key.constData()), nonce,
                                 encrypt) == 1 &&
               EVP_CipherUpdate(ctx, nullptr, &len,
                                reinterpret_cast<const unsigned char*>(kMagic.constData()),
                                kMagic.size()) == 1;
    }
};

} // namespace

TokenProtector::TokenProtector(const QString& keyFile)
    : m_keyFile(keyFile.isEmpty() ? defaultKeyFile() : keyFile)
{}

QString TokenProtector::defaultKeyFile()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // An unset or relative XDG_CONFIG_HOME is ignored in favour of .config in the home folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Corvane/token.key");
}

bool TokenProtector::protect(const QString& plain, QString* stored, QString* why) const
{
    stored->clear();
    KeyBytes key;
    if (!keyFor(m_keyFile, true, &key.bytes, why))
        return false;

    // The UTF-8 copy of the secret is held in KeyBytes too, so it is wiped on every way out.
    KeyBytes input;
    input.bytes = plain.toUtf8();
    QByteArray out = kMagic;
    // Sized in full before the pointers below are taken; a later resize could move the buffer
    // under them.
    out.resize(kMagic.size() + kNonceSize + input.bytes.size() + kTagSize);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kMagic.size());
    auto* cipher = nonce + kNonceSize;
    // A new nonce for every call: GCM loses its protection when a nonce is repeated under one key.
    // Protecting the same text twice therefore gives different results.
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        setWhy(why, QStringLiteral("no random bytes for a nonce"));
        return false;
    }

    CipherContext c;
    int len = 0;
    int total = 0;
    // Each step runs only if the one before succeeded. total moves on by what was written, so the
    // tag lands right behind the cipher text.
    const bool ok =
        c.start(1, key.bytes, nonce) &&
        EVP_EncryptUpdate(c.ctx, cipher, &len,
                          reinterpret_cast<const unsigned char*>(input.bytes.constData()),
                          input.bytes.size()) == 1 &&
        (total = len, EVP_EncryptFinal_ex(c.ctx, cipher + total, &len) == 1) &&
        (total += len, EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + total) == 1);
    // GCM output is as long as its input; any other total would put the tag out of its fixed place
    // at the end.
    if (!ok || total != input.bytes.size()) {
        setWhy(why, QStringLiteral("the cipher failed"));
        return false;
    }
    *stored = QString::fromLatin1(out.toBase64());
    return true;
}

TokenProtector::Result TokenProtector::unprotect(const QString& stored, QString* plain, QString* why) const
{
    plain->clear();
    // Strict decoding, so that text with characters outside Base64 is reported as not protected
    // instead of being decoded in part.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& bytes = decoded.decoded;
    // Decided before the key file is touched, so a hand-written token gives NotProtected even
    // without a key. The smallest blob has 32 bytes and holds an empty text.
    if (stored.isEmpty() || !decoded || bytes.size() < kMagic.size() + kNonceSize + kTagSize ||
        !bytes.startsWith(kMagic)) {
        setWhy(why, QStringLiteral("the text is not protected"));
        return Result::NotProtected;
    }

    KeyBytes key;
    if (!keyFor(m_keyFile, false, &key.bytes, why))
        return Result::Failed;

    const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.constData() + kMagic.size());
    const auto* cipher = nonce + kNonceSize;
    // In a blob of 52 bytes the nonce starts at 4 and the cipher text at 16; it is 20 bytes long,
    // and the last 16 are the tag.
    const int cipherSize = bytes.size() - kMagic.size() - kNonceSize - kTagSize;
    // A copy, because the control call below takes a pointer to writable data.
    QByteArray tag = bytes.right(kTagSize);

    // Wiped on leaving, also when the tag does not match and the bytes must not be used.
    KeyBytes output;
    output.bytes.resize(cipherSize);
    CipherContext c;
    int len = 0;
    int total = 0;
    // The tag is set before the final step, which succeeds only if it matches key, nonce, magic
    // and cipher text. Until then the output is unverified, so *plain is filled only afterwards.
    const bool ok =
        c.start(0, key.bytes, nonce) &&
        EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(output.bytes.data()), &len, cipher,
                          cipherSize) == 1 &&
        (total = len, EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1) &&
        EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(output.bytes.data()) + total, &len) == 1;
    if (!ok) {
        // GCM cannot tell a wrong key from altered data, hence one message for both.
        setWhy(
            why,
            QStringLiteral("it was protected under another key or is damaged (key file %1)").arg(m_keyFile));
        return Result::Failed;
    }
    *plain = QString::fromUtf8(output.bytes.constData(), total + len);
    return Result::Ok;
}

#endif // !Q_OS_WIN
