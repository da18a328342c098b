#pragma once

#include <QString>

// Keeps secrets that must rest in files (the login tokens of the settings file)
// protected for the current user. The stored form is Base64 text.
//
// Windows: the per-user data protection of the system. Elsewhere: AES-256-GCM under
// a random per-user key kept, as Base64, in a file only the user can read
// (<config folder>/Corvane/token.key, created on first use).
class TokenProtector
{
public:
    enum class Result {
        Ok,           // unprotected
        NotProtected, // the text is not in the protected form (for example a hand-written token)
        Failed        // protected, but not under this user's key, damaged, or the key is missing
    };

    // An empty key file means the default per-user location.
    explicit TokenProtector(const QString& keyFile = QString());

    static QString defaultKeyFile();
    QString keyFile() const { return m_keyFile; }

    // The protected form of plain in *stored; false (with the reason in *why) when it
    // cannot be protected. Never stores or logs the plain text.
    bool protect(const QString& plain, QString* stored, QString* why = nullptr) const;

    // The plain text of a protected form in *plain (cleared unless Ok).
    Result unprotect(const QString& stored, QString* plain, QString* why = nullptr) const;

private:
    QString m_keyFile;
};
