/*
 * Encrypts passwords for storage in settings files with libsodium's secretbox and opens them
 * again. SecretProtector does the encryption and asks a KeyStore for the key: FileKeyStore keeps
 * it in a file of the user, and KeyringKeyStore, where compiled in, prefers the desktop keyring
 * and falls back to that file. Either store creates a key at the first request if it finds none,
 * then keeps it in memory. Failures travel as Error with a message for the user.
 */
#include "config/ProtectedValue.h"

#include "config/KeyringModule.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

// Tells a protected value from a plain one. Stored values begin with it, so changing it would make
// them read as plain text.
const QString kMarker = QStringLiteral("protected:1:");
constexpr qsizetype kKeySize = crypto_secretbox_KEYBYTES;

void ensureSodium()
{
    // Runs once per process and remembers the result, a failure too. sodium_init gives 1 when the
    // library was already initialized, hence the test for not negative.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("Не удалось подготовить шифрование паролей (libsodium)."));
}

QByteArray randomKey()
{
    ensureSodium();
    QByteArray key(kKeySize, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

auto bytes(QByteArray& buffer)
{
    return reinterpret_cast<unsigned char*>(buffer.data());
}

// constData() does not detach, so a shared key or message is not copied just to be read.
auto bytes(const QByteArray& buffer)
{
    return reinterpret_cast<const unsigned char*>(buffer.constData());
}

// libsodium takes the key as a bare pointer and reads kKeySize bytes from it, so a shorter key
// must be stopped here.
QByteArray checkedKey(KeyStore& keys)
{
    QByteArray key = keys.key();
    if (key.size() != kKeySize)
        throw Error(QStringLiteral("Ключ защищённых паролей имеет неверный размер."));
    return key;
}

Error cannotDecrypt()
{
    return Error(QStringLiteral("Не удалось расшифровать сохранённый пароль. Введите пароль "
                                "заново в настройках программы."));
}

// Creates the missing folders of the path readable by the user alone.
void createPrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    // The root folder is its own parent, which ends the recursion.
    if (parent != folder)
        createPrivateFolder(parent);
    // EEXIST is accepted because another instance may have made the folder since the check above.
    // Mode 0700 applies only to folders created here; existing ones keep their rights.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        const QString reason = qt_error_string(errno);
        throw Error(QStringLiteral("Не удалось создать папку %1: %2")
                        .arg(QDir::toNativeSeparators(folder), reason));
    }
}

// Keeps the raw key bytes in one file, creating it at the first request.
class FileKeyStore final : public KeyStore
{
public:
    // The absolute path keeps the store on the same file if the working directory changes later.
    explicit FileKeyStore(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {}

    QByteArray key() override
    {
        // When readOrCreate throws, m_key stays empty and the next call tries again.
        if (m_key.isEmpty())
            m_key = readOrCreate();
        return m_key;
    }

private:
    QByteArray readOrCreate()
    {
        // Only a missing file leads to a new key. A damaged or unreadable one throws instead,
        // since replacing it would make the values protected with it unreadable for good.
        std::optional<QByteArray> existing = read();
        if (existing)
            return *existing;
        createPrivateFolder(QFileInfo(m_path).absolutePath());
        const QByteArray fresh = randomKey();
        // The fresh key may be used only if it is the one now in the file; otherwise values would
        // be protected with a key nobody kept.
        if (create(fresh))
            return fresh;
        // Another instance of the program created it first.
        existing = read();
        if (existing)
            return *existing;
        throw failure(QStringLiteral("Не удалось прочитать файл ключа %1: %2"));
    }

    // The key, or nothing when the file does not exist.
    std::optional<QByteArray> read() const
    {
        const int fd = ::open(nativePath().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                return std::nullopt;
            throw failure(QStringLiteral("Не удалось прочитать файл ключа %1: %2"));
        }
        // One byte more than a key, so that a file that is too long shows: with a key of 32 bytes,
        // a 40-byte file gives got = 33 and a 20-byte file gives 20, and both are refused.
        QByteArray key(kKeySize + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < key.size()) {
            const ssize_t n = ::read(fd, key.data() + got, static_cast<size_t>(key.size() - got));
            // A signal interrupted the read before any byte arrived, so it is repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ::close(fd);
        if (got != kKeySize)
            throw Error(QStringLiteral("Файл ключа защищённых паролей %1 повреждён. Удалите его "
                                       "и введите пароли заново в настройках программы.")
                            .arg(QDir::toNativeSeparators(m_path)));
        key.truncate(kKeySize);
        return key;
    }

    // False when the file already exists. It is staged beside its place readable by the user
    // alone and put there complete: the key is never readable by others, nor ever torn.
    bool create(const QByteArray& key) const
    {
        try {
            return writeTemporaryBeside(m_path, key).placeWithoutReplacing();
        } catch (const FileError& error) {
            throw failure(QStringLiteral("Не удалось создать файл ключа %1: %2"),
                          error.errorNumber());
        }
    }

    // The default argument is evaluated at each call, so errno must still be that of the failed
    // call; create passes the number its FileError carries instead.
    Error failure(const QString& format, int error = errno) const
    {
        return Error(format.arg(QDir::toNativeSeparators(m_path), qt_error_string(error)));
    }

    QByteArray nativePath() const { return QFile::encodeName(m_path); }

    QString m_path;
    QByteArray m_key;
};

#ifdef KVALTOR_KEYRING

// The keyring's two calls, from the module beside the program, loaded at the first use and
// kept; without it the keyring counts as not answering.
struct KeyringCalls
{
    KeyringLookUp lookUp = nullptr;
    KeyringStore store = nullptr;
};

const KeyringCalls& keyringCalls()
{
    // Resolved once per process. A failed load is remembered as well, so the keyring is not tried
    // again until the program restarts.
    static const KeyringCalls calls = [] {
        // Stays loaded to the end: QLibrary unloads only when told to.
        QLibrary module(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QLatin1String(kKeyringModuleFile)));
        KeyringCalls resolved{reinterpret_cast<KeyringLookUp>(module.resolve(kKeyringLookUpName)),
                              reinterpret_cast<KeyringStore>(module.resolve(kKeyringStoreName))};
        // One call without the other counts as none: the key could be looked up but not stored, or
        // the reverse.
        if (!resolved.lookUp || !resolved.store) {
            qWarning("%s", qPrintable(module.errorString()));
            return KeyringCalls{};
        }
        return resolved;
    }();
    return calls;
}

// The key kept in the keyring: empty when there is none yet, nothing when no keyring answers.
std::optional<QByteArray> lookUpKeyringKey()
{
    QByteArray stored;
    if (!keyringCalls().lookUp || !keyringCalls().lookUp(stored))
        return std::nullopt;
    if (stored.isEmpty())
        return QByteArray();
    // Strict decoding: a stray character makes the entry damaged rather than being skipped and
    // giving a different key.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeySize)
        throw Error(QStringLiteral("Ключ защищённых паролей в связке ключей повреждён. Удалите "
                                   "запись «Kvaltor» из связки ключей и введите пароли заново в "
                                   "настройках программы."));
    return decoded.decoded;
}

bool storeKeyringKey(const QByteArray& key)
{
    // The module hands the text to libsecret as a zero-terminated string, and raw key bytes may
    // contain zeros, so the key travels as Base64.
    return keyringCalls().store && keyringCalls().store(key.toBase64());
}

// The keyring where one answers; the key file where none does, and also where the keyring
// has no key yet but the file has, so that values protected without a keyring stay readable.
class KeyringKeyStore final : public KeyStore
{
public:
    // Creating the file store touches no file; that happens only when its key() is called.
    explicit KeyringKeyStore(const QString& fallbackPath)
        : m_fallbackPath(fallbackPath), m_file(makeFileKeyStore(fallbackPath))
    {
    }

    QByteArray key() override
    {
        if (m_key.isEmpty())
            m_key = find();
        return m_key;
    }

    // m_fromKeyring is set while key() runs, so this gives nothing before the first key() call;
    // unprotect asks in that order.
    QList<QByteArray> otherKeys() override
    {
        // A session without the keyring protected with the key file; the keyring's key cannot
        // be had without the keyring, so only this way round can both be opened.
        if (!m_fromKeyring || !QFileInfo::exists(m_fallbackPath))
            return {};
        try {
            return {m_file->key()};
        } catch (const Error&) {
            // This key is only a second attempt. Without it unprotect reports that the password
            // cannot be decrypted, rather than a fault of the key file.
            return {};
        }
    }

private:
    // Chooses the key for the whole run, since key() keeps the result. m_fromKeyring is set only
    // on the two paths where the key is in the keyring.
    QByteArray find()
    {
        // Without a session bus libsecret may wait a long time for one to start.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return m_file->key();
        const std::optional<QByteArray> stored = lookUpKeyringKey();
        if (!stored)
            return m_file->key();
        if (!stored->isEmpty()) {
            m_fromKeyring = true;
            return *stored;
        }
        if (QFileInfo::exists(m_fallbackPath))
            return m_file->key();
        const QByteArray fresh = randomKey();
        // The new key counts only once the keyring has taken it. If storing fails, it is dropped
        // and the key file is used, being created if needed.
        if (storeKeyringKey(fresh)) {
            m_fromKeyring = true;
            return fresh;
        }
        return m_file->key();
    }

    QString m_fallbackPath;
    std::unique_ptr<KeyStore> m_file;
    QByteArray m_key;
    bool m_fromKeyring = false;
};

#endif

} // namespace

std::unique_ptr<KeyStore> makeFileKeyStore(const QString& path)
{
    return std::make_unique<FileKeyStore>(path);
}

std::unique_ptr<KeyStore> makeDefaultKeyStore()
{
    const QString keyFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Kvaltor/secret.key");
#ifdef KVALTOR_KEYRING
    return std::make_unique<KeyringKeyStore>(keyFile);
#else
    return makeFileKeyStore(keyFile);
#endif
}

SecretProtector::SecretProtector(std::unique_ptr<KeyStore> keys) : m_keys(std::move(keys)) {}

bool SecretProtector::isProtected(const QString& stored)
{
    return stored.startsWith(kMarker);
}

// The result is the marker followed by the Base64 of nonce, authentication tag and encrypted text.
// A password of 6 UTF-8 bytes gives 24 + 16 + 6 = 46 bytes, thus 64 Base64 characters after the 12
// of the marker.
QString SecretProtector::protect(const QString& plain)
{
    ensureSodium();
    const QByteArray key = checkedKey(*m_keys);
    const QByteArray message = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    unsigned char* nonce = bytes(box);
    // A nonce must not repeat under the same key, so each call draws a new one; the same password
    // therefore gives a different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, bytes(message),
                          static_cast<unsigned long long>(message.size()), nonce, bytes(key));
    return kMarker + QString::fromLatin1(box.toBase64());
}

QString SecretProtector::unprotect(const QString& stored)
{
    // Plain values pass through unchanged, without asking for a key.
    if (!isProtected(stored))
        return stored;
    ensureSodium();
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Rules out a negative message size below. Exactly 40 bytes, the nonce and the tag alone, is a
    // valid box holding an empty password.
    if (!decoded || decoded.decoded.size() < overhead)
        throw cannotDecrypt();
    const QByteArray& box = decoded.decoded;
    const unsigned char* nonce = bytes(box);
    QByteArray message(box.size() - overhead, Qt::Uninitialized);
    // message holds the password only after this returns true: the tag is verified first, so a
    // wrong key or an altered box gives false. A key of the wrong size is passed over.
    const auto opens = [&](const QByteArray& key) {
        return key.size() == kKeySize &&
               crypto_secretbox_open_easy(bytes(message), nonce + crypto_secretbox_NONCEBYTES,
                                          static_cast<unsigned long long>(box.size()) -
                                              crypto_secretbox_NONCEBYTES,
                                          nonce, bytes(key)) == 0;
    };
    if (opens(checkedKey(*m_keys)))
        return QString::fromUtf8(message);
    // Reached only when the store's main key does not fit, for example when the value was
    // protected with the key file in a session without a keyring.
    for (const QByteArray& key : m_keys->otherKeys()) {
        if (opens(key))
            return QString::fromUtf8(message);
    }
    throw cannotDecrypt();
}

SecretProtector& userSecrets()
{
    // One protector for the whole process, made at the first call, so its users share the key
    // already held in memory.
    static SecretProtector protector(makeDefaultKeyStore());
    return protector;
}

} // namespace kv
