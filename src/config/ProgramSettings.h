#pragma once

#include <QString>

namespace kv {

class SecretProtector;

// What the settings dialog edits: every key of settings.ini, with the dialog's defaults.
struct ProgramSettings
{
    bool proxyOn = false;               // OptionsConnect/FlagPr
    bool proxyAuthenticationOn = false; // OptionsConnect/FlagPrAu
    bool alternativeSendingOn = false;  // OptionsConnect/FlagAlt1
    bool highlightOff = false;          // OptionsWork/FlagMinusDateOff
    bool excelExportOn = false;         // OptionsWork/ExcelExportOn
    int highlightDays = 90;             // OptionsWork/minusdate
    QString proxyHost;                  // OptionsConnect/HostH
    QString proxyPort;                  // OptionsConnect/PortH
    QString proxyUserName;              // OptionsConnect/UnameH
    QString proxyPassword;              // OptionsConnect/PassH, plain text in memory only
};

struct LoadedProgramSettings
{
    ProgramSettings settings;
    // Why a stored value could not be used (a password that does not decrypt); empty when
    // everything was read as stored.
    QString problem;
};

// Reads the keys in the order FlagPr, FlagPrAu, FlagAlt1, FlagMinusDateOff, ExcelExportOn,
// minusdate, HostH, PortH, UnameH, PassH. A minusdate that is not a whole number gives 90, the
// period start-up uses for it; a password that does not decrypt gives an empty one and the
// reason in problem, so the user can enter it again.
LoadedProgramSettings readProgramSettings(const QString& dataDir, SecretProtector& secrets);

// Writes all ten keys in the same order, flags as "1"/"0", the password protected. Throws
// Error on a refused write; the keys before the failing one stay written.
void writeProgramSettings(const QString& dataDir, SecretProtector& secrets,
                          const ProgramSettings& settings);

} // namespace kv
