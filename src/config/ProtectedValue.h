#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace kv {

// Where the per-user key of protected values lives.
class KeyStore
{
public:
    virtual ~KeyStore() = default;
    // The key, created and stored on first use. Throws Error when it can be neither read nor
    // created.
    virtual QByteArray key() = 0;
    // Keys a value may also have been protected with, tried when key() does not open it: the
    // key file of sessions that had no keyring.
    virtual QList<QByteArray> otherKeys() { return {}; }
};

// A key file readable by the user alone (mode 0600), created on first use.
std::unique_ptr<KeyStore> makeFileKeyStore(const QString& path);
// The user's keyring (Secret Service) where one runs, otherwise the key file in the user's
// configuration folder.
std::unique_ptr<KeyStore> makeDefaultKeyStore();

// Secrets (PassH, SmtpPassword) stored as text with a marker: encrypted with libsodium's
// secretbox under the per-user key. A value without the marker is a plain password from an
// older file and is used as it is.
class SecretProtector
{
public:
    explicit SecretProtector(std::unique_ptr<KeyStore> keys);

    static bool isProtected(const QString& stored);
    QString protect(const QString& plain);
    // Throws Error with a clear Russian message when a protected value does not decrypt
    // (another user's file, a damaged value).
    QString unprotect(const QString& stored);

private:
    std::unique_ptr<KeyStore> m_keys;
};

// The protector the program uses (default key store), created on first use.
SecretProtector& userSecrets();

} // namespace kv
