#pragma once

#include <QString>

namespace kv {

class SecretProtector;

// The distributor's settings of an installation, in DataDir + "kvaltor.ini", section
// [Installation]. There are no built-in values: a missing key is empty.
inline constexpr auto kInstallationFile = "kvaltor.ini";
QString installationFilePath(const QString& dataDir);

struct InstallationSettings
{
    QString webSite;
    QString suggestionMailbox;
    QString updateServer; // host or host:port
    QString smtpServer;   // host or host:port
    QString smtpUser;
    QString smtpPassword;        // plain text in memory only
    bool smtpRequireTls = false; // SmtpRequireTls "1": no mail over a connection in the clear
    // SmtpCaFile, a relative path taken from DataDir: certificates (PEM) the mail server's
    // certificate may verify against besides the system's; empty when not set.
    QString smtpCaFile;
    QString orderMailbox;
    QString senderMailbox;
};

// Reads kvaltor.ini and never writes it. SmtpPassword is used as the distributor ships it,
// plain; a value an earlier version stored protected is opened with the user's key, and one
// that key cannot open throws Error with a Russian message (the password itself never appears
// in it).
InstallationSettings readInstallationSettings(const QString& dataDir, SecretProtector& secrets);

// One setting other than SmtpPassword, empty when missing. Touches no secret, so a window that
// needs only the website or a mailbox neither waits for the keyring nor fails on a password it
// does not use.
QString readInstallationSetting(const QString& dataDir, const char* key);

// Splits "host" or "host:port"; the port is defaultPort when none is given. Throws Error on a
// port that is not a number from 1 to 65535.
struct HostAndPort
{
    QString host;
    int port = 0;
};
HostAndPort splitHostAndPort(const QString& text, int defaultPort);

} // namespace kv
