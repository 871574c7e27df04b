#include "config/InstallationSettings.h"

#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "platform/Error.h"

#include <QDir>

namespace kv {
namespace {

const QString kSection = QStringLiteral("Installation");
const QString kPasswordKey = QStringLiteral("SmtpPassword");

// The distributor's kvaltor.ini is read and never written: rewritten under one user's key, the
// password would be lost to every other user, to a copy of the folder on another computer and
// to a lost key. A protected copy kept elsewhere would protect nothing, the plain value staying
// in the file, so the shipped value is used as it is.
QString smtpPassword(const QString& file, SecretProtector& secrets)
{
    const QString stored = ini::readValue(file, kSection, kPasswordKey, {});
    if (!SecretProtector::isProtected(stored))
        return stored;
    // Written so by an earlier version of the program, under the key of the user who ran it.
    try {
        return secrets.unprotect(stored);
    } catch (const Error&) {
        // The user cannot enter this password in the settings dialog: it comes with the
        // installation. Nothing is sent with a wrong password.
        throw Error(QStringLiteral("Не удалось расшифровать пароль почтового сервера в файле %1: "
                                   "он зашифрован для другого пользователя или компьютера. "
                                   "Верните в этот файл пароль, полученный от поставщика "
                                   "программы, или обратитесь к поставщику за новым файлом "
                                   "настроек.")
                        .arg(QDir::toNativeSeparators(file)));
    }
}

} // namespace

QString installationFilePath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(kInstallationFile));
}

QString readInstallationSetting(const QString& dataDir, const char* key)
{
    return ini::readValue(installationFilePath(dataDir), kSection, QString::fromLatin1(key), {});
}

InstallationSettings readInstallationSettings(const QString& dataDir, SecretProtector& secrets)
{
    const QString file = installationFilePath(dataDir);
    const auto read = [&dataDir](const char* key) { return readInstallationSetting(dataDir, key); };
    InstallationSettings settings;
    settings.webSite = read("WebSite");
    settings.suggestionMailbox = read("SuggestionMailbox");
    settings.updateServer = read("UpdateServer");
    settings.smtpServer = read("SmtpServer");
    settings.smtpUser = read("SmtpUser");
    settings.smtpPassword = smtpPassword(file, secrets);
    settings.smtpRequireTls = read("SmtpRequireTls") == QLatin1String("1");
    const QString caFile = read("SmtpCaFile").trimmed();
    settings.smtpCaFile = caFile.isEmpty() ? QString() : QDir(dataDir).absoluteFilePath(caFile);
    settings.orderMailbox = read("OrderMailbox");
    settings.senderMailbox = read("SenderMailbox");
    return settings;
}

HostAndPort splitHostAndPort(const QString& text, int defaultPort)
{
    const QString address = text.trimmed();
    const auto badAddress = [&text] {
        return Error(QStringLiteral("Неверный адрес сервера: %1").arg(text));
    };
    QString host;
    QString port;
    if (address.startsWith(QLatin1Char('['))) {
        // An IPv6 address in brackets, as in a URL.
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            throw badAddress();
        host = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (rest.isEmpty())
            return {host, defaultPort};
        if (!rest.startsWith(QLatin1Char(':')))
            throw badAddress();
        port = rest.mid(1);
    } else if (address.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        host = address.left(colon);
        port = address.mid(colon + 1);
    } else {
        // No port, or a bare IPv6 address whose colons are not a port separator.
        return {address, defaultPort};
    }

    bool digitsOnly = !port.isEmpty() && port.size() <= 5;
    for (const QChar c : port)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int number = digitsOnly ? port.toInt() : 0;
    if (number < 1 || number > 65535)
        throw Error(QStringLiteral("Неверный номер порта в адресе сервера: %1").arg(text));
    return {host, number};
}

} // namespace kv
