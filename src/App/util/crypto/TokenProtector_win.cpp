/*
 * Turns a secret text into the Base64 of a blob that Windows data protection has encrypted for the
 * current user, and back. Protecting encodes the text as UTF-8 and has the system encrypt it.
 * Unprotecting looks at the blob's header first, so text that was never protected is told apart
 * from a blob the system cannot open. Both clear their output first and wipe the plain bytes they
 * worked on.
 */
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "util/crypto/TokenProtector.h"

// windows.h first: wincrypt.h (which declares the data protection calls) needs its types.
#include <windows.h>

#include <wincrypt.h>

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace {

// Every blob of the system's data protection starts with its version and provider id.
const QByteArray kBlobHeader = QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb");

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

} // namespace

TokenProtector::TokenProtector(const QString& keyFile) : m_keyFile(keyFile) {}

QString TokenProtector::defaultKeyFile()
{
    return QString(); // the system keeps the user's key
}

bool TokenProtector::protect(const QString& plain, QString* stored, QString* why) const
{
    stored->clear();
    QByteArray input = plain.toUtf8();
    DATA_BLOB in{static_cast<DWORD>(input.size()), reinterpret_cast<BYTE*>(input.data())};
    DATA_BLOB out{0, nullptr};
    // The flag makes the call fail instead of showing a prompt. On success the system allocates
    // out.pbData, which has to go back through LocalFree.
    if (!CryptProtectData(&in, L"Corvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        setWhy(why, QStringLiteral("CryptProtectData failed with error %1").arg(GetLastError()));
        SecureZeroMemory(input.data(), static_cast<SIZE_T>(input.size()));
        return false;
    }
    *stored = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(out.pbData), static_cast<int>(out.cbData)).toBase64());
    LocalFree(out.pbData);
    SecureZeroMemory(input.data(), static_cast<SIZE_T>(input.size()));
    return true;
}

TokenProtector::Result TokenProtector::unprotect(const QString& stored, QString* plain, QString* why) const
{
    plain->clear();
    // Strict decoding: one character outside the Base64 alphabet makes the text count as not
    // protected, instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (stored.isEmpty() || !decoded || !decoded.decoded.startsWith(kBlobHeader)) {
        setWhy(why, QStringLiteral("the text is not protected"));
        return Result::NotProtected;
    }
    DATA_BLOB in{static_cast<DWORD>(decoded.decoded.size()), reinterpret_cast<BYTE*>(decoded.decoded.data())};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        setWhy(
            why,
            QStringLiteral("it was protected for another user or is damaged (error %1)").arg(GetLastError()));
        return Result::Failed;
    }
    *plain = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), static_cast<int>(out.cbData));
    // Wiped before LocalFree, as the freed memory could still hold the text.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return Result::Ok;
}

#endif // Q_OS_WIN
