/*
 * Moves the settings dialog's values between ProgramSettings and settings.ini, one key at a time.
 * Small helpers fix how flags and plain texts are stored, so reading and writing agree on the
 * format. Reading survives a password that cannot be opened and reports it beside the other
 * values, while writing lets the first Error through and stops there.
 */
#include "config/ProgramSettings.h"

#include "config/Configuration.h"
#include "platform/Error.h"

namespace kv {
namespace {

const QString kWork = QStringLiteral("OptionsWork");
const QString kConnect = QStringLiteral("OptionsConnect");

bool readFlag(const QString& dataDir, const QString& section, const char* key)
{
    // The empty default makes a missing flag read as off.
    return isFlagOn(readSetting(dataDir, section, QString::fromLatin1(key), {}));
}

QString readText(const QString& dataDir, const char* key)
{
    return readSetting(dataDir, kConnect, QString::fromLatin1(key), {});
}

void writeFlag(const QString& dataDir, const QString& section, const char* key, bool on)
{
    writeSetting(dataDir, section, QString::fromLatin1(key),
                 on ? QStringLiteral("1") : QStringLiteral("0"));
}

void writeText(const QString& dataDir, const char* key, const QString& text)
{
    writeSetting(dataDir, kConnect, QString::fromLatin1(key), text);
}

} // namespace

LoadedProgramSettings readProgramSettings(const QString& dataDir, SecretProtector& secrets)
{
    LoadedProgramSettings loaded;
    ProgramSettings& settings = loaded.settings;
    settings.proxyOn = readFlag(dataDir, kConnect, "FlagPr");
    settings.proxyAuthenticationOn = readFlag(dataDir, kConnect, "FlagPrAu");
    settings.alternativeSendingOn = readFlag(dataDir, kConnect, "FlagAlt1");
    settings.highlightOff = readFlag(dataDir, kWork, "FlagMinusDateOff");
    settings.excelExportOn = readFlag(dataDir, kWork, "ExcelExportOn");
    // A stored period start-up could not read: start-up has told the user already and works
    // with the default; the box shows the period in effect, and the next save repairs the file.
    settings.highlightDays = readHighlightDays(dataDir).days;
    settings.proxyHost = readText(dataDir, "HostH");
    settings.proxyPort = readText(dataDir, "PortH");
    settings.proxyUserName = readText(dataDir, "UnameH");
    // The password is read last and its Error is kept here, so the dialog still opens with the
    // other nine values and an empty password.
    try {
        settings.proxyPassword = readProxyPassword(dataDir, secrets);
    } catch (const Error& error) {
        loaded.problem = error.message();
    }
    return loaded;
}

void writeProgramSettings(const QString& dataDir, SecretProtector& secrets,
                          const ProgramSettings& settings)
{
    writeFlag(dataDir, kConnect, "FlagPr", settings.proxyOn);
    writeFlag(dataDir, kConnect, "FlagPrAu", settings.proxyAuthenticationOn);
    // This stores "0" even where the key was missing before. To assortmentRequestMayBeMailed that
    // is a change: a missing key counts as on there, a stored "0" as off.
    writeFlag(dataDir, kConnect, "FlagAlt1", settings.alternativeSendingOn);
    writeFlag(dataDir, kWork, "FlagMinusDateOff", settings.highlightOff);
    writeFlag(dataDir, kWork, "ExcelExportOn", settings.excelExportOn);
    // The number is written even when it is the default, which replaces a stored text that could
    // not be read as a number.
    writeSetting(dataDir, kWork, QStringLiteral("minusdate"),
                 QString::number(settings.highlightDays));
    writeText(dataDir, "HostH", settings.proxyHost);
    writeText(dataDir, "PortH", settings.proxyPort);
    writeText(dataDir, "UnameH", settings.proxyUserName);
    // Protecting the password needs the key and can throw; coming last, it leaves the nine other
    // keys already written.
    writeProxyPassword(dataDir, secrets, settings.proxyPassword);
}

} // namespace kv
