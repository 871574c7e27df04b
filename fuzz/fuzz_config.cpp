// The configuration files (key.sir, settings.ini, dp.spr, kvaltor.ini: Windows-1251 INI text)
// on arbitrary bytes: every reader gives a value or its default, or a kv::Error with a
// message, and never crashes. Then one key is written into the file: reading it gives back
// what was written, and every other key reads as it did before.
#include "FuzzFile.h"

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "config/ProtectedValue.h"
#include "platform/Error.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

using Key = std::pair<const char*, const char*>;

// Sections and keys the program reads, and a few that test the matching: case, blanks.
constexpr std::array<Key, 14> kKeys{{
    {"Options", "Org"},
    {"Options", "email"},
    {"Options", "date"},
    {"Options", "time"},
    {"Works", "SumCol"},
    {"OptionsWork", "minusdate"},
    {"OptionsConnect", "PassH"},
    {"OptionsConnect", "Proxy"},
    {"Installation", "SmtpPassword"},
    {"Installation", "SmtpServer"},
    {"Installation", "UpdateServer"},
    {"options", "ORG"},
    {"A", "a"},
    {"", "x"},
}};

kv::SecretProtector& secrets()
{
    static kv::SecretProtector protector(
        kv::makeFileKeyStore(kv::fuzz::scratchDir().filePath(QStringLiteral("secret.key"))));
    return protector;
}

QString read(const QString& file, const Key& key)
{
    return kv::ini::readValue(file, QString::fromLatin1(key.first), QString::fromLatin1(key.second),
                              QStringLiteral("\x01missing"));
}

void readWithTheProgramsReaders(const QString& dataDir)
{
    kv::readCustomerProfile(dataDir);
    kv::readSavedTotal(dataDir);
    kv::readPriceListStamp(dataDir, QStringLiteral("000"));
    kv::readSetting(dataDir, QStringLiteral("OptionsConnect"), QStringLiteral("Proxy"), {});
    const kv::HighlightDaysSetting days = kv::readHighlightDays(dataDir);
    if (!days.problem.isEmpty() && days.days != kv::kDefaultHighlightDays)
        std::abort();
    for (const char* key : {"WebSite", "UpdateServer", "SmtpServer"}) {
        const QString address = kv::readInstallationSetting(dataDir, key);
        try {
            const kv::HostAndPort split = kv::splitHostAndPort(address, 25);
            if (split.port < 1 || split.port > 65535)
                std::abort();
        } catch (const kv::Error& error) {
            if (error.message().isEmpty())
                std::abort();
        }
    }
    try {
        kv::readInstallationSettings(dataDir, secrets());
    } catch (const kv::Error& error) {
        if (error.message().isEmpty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the key to write, the rest is the file.
    if (size < 1)
        return 0;
    const Key& written = kKeys[data[0] % kKeys.size()];
    ++data;
    --size;

    const QString dataDir = kv::fuzz::scratchDataDir();
    for (const char* name :
         {kv::kProfileFile, kv::kSettingsFile, kv::kStampFile, kv::kInstallationFile})
        kv::fuzz::writeInput(QString::fromLatin1(name), data, size);
    readWithTheProgramsReaders(dataDir);

    const QString file = kv::fuzz::writeInput(QStringLiteral("check.ini"), data, size);
    QStringList before;
    for (const Key& key : kKeys)
        before << read(file, key);
    const QString value = QStringLiteral("Значение %1").arg(size);
    try {
        kv::ini::writeValue(file, QString::fromLatin1(written.first),
                            QString::fromLatin1(written.second), value);
    } catch (const kv::Error& error) {
        if (error.message().isEmpty())
            std::abort();
        return 0;
    }
    for (size_t i = 0; i < kKeys.size(); ++i) {
        const Key& key = kKeys[i];
        const bool same =
            QString::fromLatin1(key.first).compare(QString::fromLatin1(written.first),
                                                   Qt::CaseInsensitive) == 0 &&
            QString::fromLatin1(key.second)
                    .compare(QString::fromLatin1(written.second), Qt::CaseInsensitive) == 0;
        if (read(file, key) != (same ? value : before[qsizetype(i)]))
            std::abort();
    }
    return 0;
}
