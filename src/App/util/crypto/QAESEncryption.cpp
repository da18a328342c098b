/*
 * Enciphers and deciphers byte arrays with AES through OpenSSL, in CBC or ECB mode. encode() pads
 * the text itself and decode() leaves the padding on, so a caller follows decode() with
 * removePadding(). Both go through run(), which checks key and iv and switches OpenSSL's own
 * padding off. Failure shows as an empty array, the same result that empty input to run() gives.
 */
#include "util/crypto/QAESEncryption.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Any mode other than CBC selects ECB. A level outside the enum gives null, which run() turns into
// an empty result.
const EVP_CIPHER* cipherFor(QAESEncryption::Aes level, QAESEncryption::Mode mode)
{
    const bool cbc = mode == QAESEncryption::CBC;
    switch (level) {
    case QAESEncryption::AES_128:
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case QAESEncryption::AES_192:
        return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case QAESEncryption::AES_256:
        return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
    return nullptr;
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

QAESEncryption::QAESEncryption(Aes level, Mode mode, Padding padding)
    : m_level(level), m_mode(mode), m_padding(padding)
{}

int QAESEncryption::keyLength(Aes level)
{
    switch (level) {
    case AES_128:
        return 16;
    case AES_192:
        return 24;
    case AES_256:
        return 32;
    }
    return 0;
}

QByteArray QAESEncryption::encode(const QByteArray& plain, const QByteArray& key, const QByteArray& iv) const
{
    QByteArray padded = plain;
    const int rest = plain.size() % BlockSize;
    // PKCS7 always adds something: 20 bytes get twelve bytes of value 12, and 16 bytes get a whole
    // block of value 16, so the last byte always tells the length. ZERO leaves whole blocks as
    // they are, and empty input stays empty.
    if (m_padding == PKCS7) {
        const int pad = BlockSize - rest;
        padded.append(QByteArray(pad, char(pad)));
    } else if (rest != 0) {
        padded.append(QByteArray(BlockSize - rest, '\0'));
    }
    return run(padded, key, iv, true);
}

QByteArray QAESEncryption::decode(const QByteArray& cipher, const QByteArray& key, const QByteArray& iv) const
{
    if (cipher.size() % BlockSize != 0)
        return QByteArray();
    return run(cipher, key, iv, false);
}

bool QAESEncryption::removePadding(const QByteArray& padded, QByteArray* plain) const
{
    plain->clear();
    if (m_padding == ZERO) {
        // Zero bytes that belonged to the text itself go too, so ZERO suits only data that does
        // not end in them.
        int end = padded.size();
        while (end > 0 && padded.at(end - 1) == '\0')
            --end;
        *plain = padded.left(end);
        return true;
    }
    if (padded.isEmpty() || padded.size() % BlockSize != 0)
        return false;
    // Read as unsigned, since a plain char may be negative from 0x80 on.
    const int pad = static_cast<unsigned char>(padded.at(padded.size() - 1));
    if (pad < 1 || pad > BlockSize)
        return false;
    // Checks every pad byte and not just the last: a final 12 needs eleven more before it, and 32
    // such bytes leave 20.
    for (int i = padded.size() - pad; i < padded.size(); ++i) {
        if (static_cast<unsigned char>(padded.at(i)) != pad)
            return false;
    }
    *plain = padded.left(padded.size() - pad);
    return true;
}

QByteArray QAESEncryption::run(const QByteArray& input, const QByteArray& key, const QByteArray& iv,
                               bool encrypt) const
{
    const EVP_CIPHER* cipher = cipherFor(m_level, m_mode);
    if (!cipher || key.size() != keyLength(m_level))
        return QByteArray();
    if (m_mode == CBC && iv.size() != BlockSize)
        return QByteArray();
    if (input.isEmpty())
        return QByteArray();

    // A new context for each call, so no cipher state is carried from one message to the next.
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return QByteArray();
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = m_mode == CBC ? reinterpret_cast<const unsigned char*>(iv.constData()) : nullptr;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        return QByteArray();
    // Padding is ours on both sides, so the caller sees the raw blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    // EVP may ask for up to one block more than the input; the resize at the end cuts the array to
    // what was written.
    QByteArray out(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         input.size()) != 1)
        return QByteArray();
    // With padding off this fails on a partial block; encode() and decode() pass whole blocks
    // only.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1)
        return QByteArray();
    out.resize(written + tail);
    return out;
}
