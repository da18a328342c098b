#pragma once

#include <QByteArray>

// AES block cipher for stored secrets (the engine file and its credential
// fields, developer tools), over OpenSSL's EVP interface.
//
// decode() gives the plain blocks with the padding still on, so the caller
// checks it with removePadding(): a text enciphered under another key ends in
// bytes that are no valid padding, and must not be taken for plain text.
class QAESEncryption
{
public:
    enum Aes { AES_128, AES_192, AES_256 };
    enum Mode { ECB, CBC };
    enum Padding { ZERO, PKCS7 };

    QAESEncryption(Aes level, Mode mode, Padding padding = PKCS7);

    // Pads, then enciphers. Empty when the key (or, for CBC, the 16-byte iv)
    // has the wrong length for the level.
    QByteArray encode(const QByteArray& plain, const QByteArray& key,
                      const QByteArray& iv = QByteArray()) const;
    // Deciphers whole blocks; the padding is left in place. Empty when the key
    // or iv has the wrong length or the input is not a whole number of blocks.
    QByteArray decode(const QByteArray& cipher, const QByteArray& key,
                      const QByteArray& iv = QByteArray()) const;

    // Strips the padding of this cipher's kind into *plain. PKCS#7: false (and
    // *plain cleared) unless the input is whole blocks ending in 1..16 bytes of
    // the pad length. ZERO: trailing zero bytes are dropped; always true.
    bool removePadding(const QByteArray& padded, QByteArray* plain) const;

    // Key length in bytes for the level: 16, 24 or 32.
    static int keyLength(Aes level);
    static const int BlockSize = 16;

private:
    QByteArray run(const QByteArray& input, const QByteArray& key, const QByteArray& iv, bool encrypt) const;

    Aes m_level;
    Mode m_mode;
    Padding m_padding;
};
