/*
 * Checks reading and writing of single INI values, then the settings, customer profile, price list
 * stamp, saved total and server address built on them. Qt Test pairs each slot with the _data slot
 * that supplies its rows, and init() gives every row a fresh temporary folder. Most cases write
 * bytes into that folder, call one function and compare its result or the file's exact bytes. The
 * profile and the saved total share one file, so the write cases also prove that other lines
 * survive unchanged.
 */
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kv;
using namespace kv::test;

namespace {

// Turns readable Cyrillic text into the bytes a file holds.
QByteArray cp1251(const QString& text)
{
    // No code page is passed, unlike in the dBASE test that names CodePage::Dos866, so these tests
    // rest on encodeText's default argument.
    return encodeText(text);
}

// A key.sir as a distributor might ship it: comments, odd spacing, quotes, LF and CR LF.
QByteArray shippedProfile()
{
    // Col ends in a bare LF while its neighbours end in CR LF, and a blank line closes the text.
    // There is no [Works] section, so the write tests can append one straight after these bytes.
    return cp1251(QStringLiteral("; Профиль клиента, не редактировать\r\n"
                                 "[Options]\r\n"
                                 "  Org =  \"ООО «Ромашка»\"  \r\n"
                                 "Col=Price03\n"
                                 "\tRegion\t=\tСевер\r\n"
                                 "; флаг таблицы\r\n"
                                 "Flag = 1\r\n"
                                 "email=zakaz@romashka.ru\r\n"
                                 "\r\n"));
}

} // namespace

// Cases that need a file refer to it through path(), so no test sees what another one wrote.
class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row.
    void init();

    void readsValue_data();
    void readsValue();
    void writesValue_data();
    void writesValue();
    void writeRefused_data();
    void writeRefused();

    void flagIsOnOnlyForOne_data();
    void flagIsOnOnlyForOne();
    void readsProfile();
    void profileDefaults();
    void profileProblemsNameTheFile_data();
    void profileProblemsNameTheFile();
    void stampDefaults();
    void savedTotalLeavesOptionsUntouched();

    void splitsHostAndPort_data();
    void splitsHostAndPort();

private:
    // Takes narrow ASCII names, which also suits the file name constants kSettingsFile,
    // kProfileFile and kStampFile.
    QString path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }

    // Held by pointer because a QTemporaryDir cannot be assigned; replacing it deletes the
    // previous folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the row, so no test goes on with an unusable folder.
    QVERIFY(m_dir->isValid());
}

// Each row asks for one key and states the text expected back. When fileExists is false, content
// is ignored and no file is made.
void TestConfig::readsValue_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Must equal the literal that readsValue() passes as the default. No row stores this word, so
    // getting it back proves that the key was not found.
    const QString fallback = QStringLiteral("default");
    // The longest value a read returns, in characters. Plain x takes one byte each, so the byte
    // and character counts agree in the rows below.
    const QString x2047(2047, QLatin1Char('x'));
    const QByteArray b2047 = x2047.toLatin1();

    QTest::newRow("plain") << true << QByteArray("[Options]\r\nOrg=A\r\n") << "Options"
                           << "Org"
                           << "A";
    // Section and key names match without regard to letter case, here in small letters and in the
    // next row in capitals.
    QTest::newRow("small letters in file")
        << true << QByteArray("[options]\r\norg=A\r\n") << "Options"
        << "Org"
        << "A";
    QTest::newRow("capital letters in file")
        << true << QByteArray("[OPTIONS]\r\nORG=A\r\n") << "Options"
        << "Org"
        << "A";
    // Blanks and tabs go from around the section header, the key and the value, while the two
    // blanks between A and B stay.
    QTest::newRow("blanks and tabs around")
        << true << QByteArray("  [Options]  \r\n \t Org \t=  A  B \t \r\n") << "Options"
        << "Org"
        << "A  B";
    // The order matters: outer blanks are trimmed first, which brings the quotes to the ends, and
    // what was inside them is not trimmed again.
    QTest::newRow("double quotes removed, inner blanks kept")
        << true << QByteArray("[Options]\r\nOrg= \"  A \" \r\n") << "Options"
        << "Org"
        << "  A ";
    QTest::newRow("single quotes removed")
        << true << QByteArray("[Options]\r\nOrg='A'\r\n") << "Options"
        << "Org"
        << "A";
    // A pair is removed only when both ends carry the same quote character.
    QTest::newRow("mismatched quotes kept")
        << true << QByteArray("[Options]\r\nOrg=\"A'\r\n") << "Options"
        << "Org"
        << "\"A'";
    // One character is both first and last here, so a check of the two ends alone would take it
    // for a pair; a pair needs at least two characters.
    QTest::newRow("a lone quote kept") << true << QByteArray("[Options]\r\nOrg=\"\r\n") << "Options"
                                       << "Org"
                                       << "\"";
    QTest::newRow("only one pair removed")
        << true << QByteArray("[Options]\r\nOrg=\"\"A\"\"\r\n") << "Options"
        << "Org"
        << "\"A\"";
    // Only the first = separates key from value, so later ones belong to the value: "a=b = c".
    QTest::newRow("value containing =")
        << true << QByteArray("[Options]\r\nOrg = a=b = c\r\n") << "Options"
        << "Org"
        << "a=b = c";
    // A key that is present with nothing after = gives an empty text, which callers can tell from
    // a missing key.
    QTest::newRow("empty value is not the default")
        << true << QByteArray("[Options]\r\nOrg=\r\n") << "Options"
        << "Org"
        << "";
    QTest::newRow("exactly 2047 characters")
        << true << QByteArray("[Options]\r\nOrg=" + b2047 + "\r\n") << "Options"
        << "Org" << x2047;
    // 2051 characters are stored and the last four are dropped without an error.
    QTest::newRow("longer value cut to 2047")
        << true << QByteArray("[Options]\r\nOrg=" + b2047 + "yyyy\r\n") << "Options"
        << "Org" << x2047;
    // With its quotes the stored value has 2049 characters. Cutting first would leave the opening
    // quote and 2046 letters, with no closing quote to pair it with.
    QTest::newRow("quotes removed before the cut")
        << true << QByteArray("[Options]\r\nOrg=\"" + b2047 + "\"\r\n") << "Options"
        << "Org" << x2047;
    QTest::newRow("missing file") << false << QByteArray() << "Options"
                                  << "Org" << fallback;
    QTest::newRow("empty file") << true << QByteArray() << "Options"
                                << "Org" << fallback;
    QTest::newRow("missing section") << true << QByteArray("[Works]\r\nOrg=A\r\n") << "Options"
                                     << "Org" << fallback;
    QTest::newRow("missing key") << true << QByteArray("[Options]\r\nCol=A\r\n") << "Options"
                                 << "Org" << fallback;
    // A key above the first header belongs to no section and is not found under any name.
    QTest::newRow("key before any section")
        << true << QByteArray("Org=A\r\n[Options]\r\nCol=B\r\n") << "Options"
        << "Org" << fallback;
    // The search ends at the next header, so Org in [Works] does not answer for [Options].
    QTest::newRow("key of the following section")
        << true << QByteArray("[Options]\r\nCol=B\r\n[Works]\r\nOrg=A\r\n") << "Options"
        << "Org" << fallback;
    QTest::newRow("commented-out key") << true << QByteArray("[Options]\r\n;Org=A\r\n") << "Options"
                                       << "Org" << fallback;
    QTest::newRow("LF-only lines")
        << true << QByteArray("[Works]\nSumCol=1\n[Options]\nOrg=A\nCol=B\n") << "Options"
        << "Col"
        << "B";
    QTest::newRow("last line without line end")
        << true << QByteArray("[Options]\r\nOrg=A") << "Options"
        << "Org"
        << "A";
    // The second key differs in letter case and still counts as a duplicate.
    QTest::newRow("first of duplicate keys wins")
        << true << QByteArray("[Options]\r\nOrg=A\r\norg=B\r\n") << "Options"
        << "Org"
        << "A";
    QTest::newRow("first of duplicate sections wins")
        << true << QByteArray("[Options]\r\nOrg=A\r\n[options]\r\nOrg=B\r\n") << "Options"
        << "Org"
        << "A";
    // Sections of the same name are not merged: the key exists only in the second one, so the
    // default comes back.
    QTest::newRow("second duplicate section is not searched")
        << true << QByteArray("[Options]\r\nOrg=A\r\n[Options]\r\nCol=B\r\n") << "Options"
        << "Col" << fallback;
    QTest::newRow("Cyrillic value in Windows-1251")
        << true << cp1251(QStringLiteral("[Options]\r\nOrg=ООО «Ёлки-Палки» №1\r\n")) << "Options"
        << "Org" << QStringLiteral("ООО «Ёлки-Палки» №1");

    // Reading stops after the first MiB, at the end of the last whole line in it.
    constexpr qsizetype kMiB = 1024 * 1024;
    // These two lines take 18 bytes. Each comment line below takes 1 + 1021 + 2 = 1024 bytes, and
    // 1024 of them make exactly 1 MiB, so Col starts 18 bytes beyond the limit while Org lies well
    // before it.
    QByteArray large = "[Options]\r\nOrg=A\r\n";
    large += (";" + QByteArray(1021, 'x') + "\r\n").repeated(1024) + "Col=B\r\n";
    QTest::newRow("key in the first MiB of a larger file") << true << large << "Options"
                                                           << "Org"
                                                           << "A";
    QTest::newRow("key after the first MiB") << true << large << "Options"
                                             << "Col" << fallback;
    // The opening is 12 bytes long. The filler and its line end bring the size to 1 MiB less 3, so
    // the first MiB ends after the letters "Org". That partial line must be dropped, not read as a
    // key.
    QByteArray cut = "[Options]\r\n;";
    cut += QByteArray(kMiB - 3 - cut.size() - 2, 'x') + "\r\nOrg=ABCDEF\r\n";
    QTest::newRow("line cut by the first MiB") << true << cut << "Options"
                                               << "Org" << fallback;
}

void TestConfig::readsValue()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString file = path("key.sir");
    // Without this write the file stays absent, which is the "missing file" row.
    if (fileExists)
        writeBytes(file, content);
    QCOMPARE(ini::readValue(file, section, key, QStringLiteral("default")), expected);
}

// The before and after columns hold the whole file, so a row fails on any changed byte, line ends
// included.
void TestConfig::writesValue_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Every row writes [Works] SumCol.
    const QByteArray options = shippedProfile();
    // The replaced line is written anew as key=value, losing its indent and blanks, while the
    // comment above it and the LF ending of Next=1 stay as they were.
    QTest::newRow("replaced in place, every other line byte for byte")
        << true
        << options + cp1251(QStringLiteral("[Works]\r\n; итог\n   SumCol   =  12,5 \r\nNext=1\n"))
        << "99,75"
        << options + cp1251(QStringLiteral("[Works]\r\n; итог\nSumCol=99,75\r\nNext=1\n"));
    // The header keeps its spelling [works], but the key takes the spelling the caller passed.
    QTest::newRow("key in other letter case replaced, not added")
        << true << QByteArray("[works]\r\nsumcol=1\r\n") << "2"
        << QByteArray("[works]\r\nSumCol=2\r\n");
    // The new key goes right after A=1, ahead of the blank line. The comment contains an = and
    // still does not count as a key.
    QTest::newRow("added after the section's last key, not after blanks and comments")
        << true << QByteArray("[Works]\r\nA=1\r\n\r\n; B = 2\r\n[Other]\r\nB=2\r\n") << "5"
        << QByteArray("[Works]\r\nA=1\r\nSumCol=5\r\n\r\n; B = 2\r\n[Other]\r\nB=2\r\n");
    // With no key to follow, the new line goes directly below the header.
    QTest::newRow("added to a section without keys")
        << true << QByteArray("[Works]\r\n\r\n[Other]\r\n") << "5"
        << QByteArray("[Works]\r\nSumCol=5\r\n\r\n[Other]\r\n");
    // The open last line is closed with CR LF first; otherwise the new key would run on as part of
    // the value: A=1SumCol=5.
    QTest::newRow("added after a last line without line end")
        << true << QByteArray("[Works]\r\nA=1") << "5"
        << QByteArray("[Works]\r\nA=1\r\nSumCol=5\r\n");
    // The section goes to the very end, with no blank line put in front of it.
    QTest::newRow("section appended")
        << true << options << "5" << options + QByteArray("[Works]\r\nSumCol=5\r\n");
    QTest::newRow("section appended after a last line without line end")
        << true << QByteArray("[Options]\r\nOrg=A") << "5"
        << QByteArray("[Options]\r\nOrg=A\r\n[Works]\r\nSumCol=5\r\n");
    QTest::newRow("file created") << false << QByteArray() << "5"
                                  << QByteArray("[Works]\r\nSumCol=5\r\n");
    QTest::newRow("empty file") << true << QByteArray() << "5"
                                << QByteArray("[Works]\r\nSumCol=5\r\n");
    // The written line ends in CR LF even though it replaces an LF line; the lines around it keep
    // their LF.
    QTest::newRow("LF-only lines kept")
        << true << QByteArray("[Options]\nOrg=A\n[Works]\nSumCol=1\nX=2\n") << "5"
        << QByteArray("[Options]\nOrg=A\n[Works]\nSumCol=5\r\nX=2\n");
    // The key is added to the first [Works] although the second one has it, because reading looks
    // only in the first and would not find a change made in the second.
    QTest::newRow("first of duplicate sections")
        << true << QByteArray("[Works]\r\nA=1\r\n[Works]\r\nSumCol=1\r\n") << "5"
        << QByteArray("[Works]\r\nA=1\r\nSumCol=5\r\n[Works]\r\nSumCol=1\r\n");
    QTest::newRow("Cyrillic value in Windows-1251")
        << false << QByteArray() << QStringLiteral("Ёлка №5")
        << cp1251(QStringLiteral("[Works]\r\nSumCol=Ёлка №5\r\n"));
}

void TestConfig::writesValue()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path("key.sir");
    if (fileExists)
        writeBytes(file, before);
    const QString section = QStringLiteral("Works");
    const QString key = QStringLiteral("SumCol");

    // The file is compared as bytes first and then read back, so the writer and the reader must
    // agree on section, key and encoding.
    ini::writeValue(file, section, key, value);
    QCOMPARE(readBytes(file), after);
    // The default is empty and no row writes an empty value, so a key that was not found cannot
    // pass as a match.
    QCOMPARE(ini::readValue(file, section, key, {}), value);
    // Exactly one file may remain. Hidden files are listed too, so a leftover temporary or lock
    // file fails the row.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"key.sir"});
}

// Each row names a target, relative to the temporary folder, and the message the write must end
// with.
void TestConfig::writeRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // %1 stands for the file's path

    // The test takes write permission from key.sir before this call.
    QTest::newRow("read-only file") << "key.sir"
                                    << "5"
                                    << "Unable to write to %1";
    // The writer reports the missing folder as a failed write and does not create it.
    QTest::newRow("folder missing") << "absent/key.sir"
                                    << "5"
                                    << "Unable to write to %1";
    QTest::newRow("target is a folder") << "folder"
                                        << "5"
                                        << "Unable to write to %1";
    // Written as it stands, this value would add a second [Options] section with its own Org. The
    // target is read-only here as well, so the value has to be refused before the file's
    // permissions matter.
    QTest::newRow("line break in the value")
        << "key.sir"
        << "5\r\n[Options]\r\nOrg=X"
        << "Значение параметра SumCol не может содержать перевод строки.";
}

void TestConfig::writeRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const QString profile = path("key.sir");
    const QByteArray content = shippedProfile();
    writeBytes(profile, content);
    // Only the file is read-only, its folder stays writable. Renaming a new file over it would
    // therefore succeed, so the refusal has to come from the mode of the file itself.
    QVERIFY(::chmod(QFile::encodeName(profile).constData(), 0444) == 0);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));

    const QString file = m_dir->filePath(name);
    // Uses replace() because the line break message holds no %1, and QString::arg() prints a
    // warning when there is nothing to fill in.
    QCOMPARE(errorOf([&] { ini::writeValue(file, "Works", "SumCol", value); }),
             QString(message).replace(QLatin1String("%1"), file));
    // The profile is compared in each row, even when another path was the target.
    QCOMPARE(readBytes(profile), content);
    // Shows that a refused write leaves no temporary file and no new folder behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"folder", "key.sir"}));
}

// A flag is a text comparison, made after the reader has trimmed the value and removed its quotes.
// That is why 1 in blanks or quotes is on while 01 is off, although its number is 1.
void TestConfig::flagIsOnOnlyForOne_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << QByteArray("FlagPr=1") << true;
    QTest::newRow("1 with blanks") << QByteArray("FlagPr =  1 ") << true;
    QTest::newRow("1 in quotes") << QByteArray("FlagPr=\"1\"") << true;
    QTest::newRow("0") << QByteArray("FlagPr=0") << false;
    QTest::newRow("01") << QByteArray("FlagPr=01") << false;
    QTest::newRow("yes") << QByteArray("FlagPr=yes") << false;
    QTest::newRow("true") << QByteArray("FlagPr=true") << false;
    QTest::newRow("1 1") << QByteArray("FlagPr=1 1") << false;
    QTest::newRow("empty") << QByteArray("FlagPr=") << false;
    // The file holds another key only, so the empty default given to readSetting() decides, and
    // empty means off.
    QTest::newRow("missing") << QByteArray("HostH=1") << false;
}

void TestConfig::flagIsOnOnlyForOne()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, on);
    writeBytes(path(kSettingsFile), "[OptionsConnect]\r\n" + line + "\r\n");
    QCOMPARE(isFlagOn(readSetting(m_dir->path(), "OptionsConnect", "FlagPr", {})), on);
}

void TestConfig::readsProfile()
{
    // Reads the same sample the write tests build on, so the quotes around Org, the tabs around
    // Region and the mixed line ends go through the profile reader too.
    writeBytes(path(kProfileFile), shippedProfile());
    const CustomerProfile profile = readCustomerProfile(m_dir->path());
    QCOMPARE(profile.org, QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(profile.col, QStringLiteral("Price03"));
    QCOMPARE(profile.region, QStringLiteral("Север"));
    QCOMPARE(profile.flag, QStringLiteral("1"));
    QCOMPARE(profile.email, QStringLiteral("zakaz@romashka.ru"));
}

void TestConfig::profileDefaults()
{
    // Stands for a value that is absent, be it a missing file or a missing key. It is filled in
    // for each field separately.
    const QString none = QStringLiteral("000000");
    CustomerProfile profile = readCustomerProfile(m_dir->path());
    QCOMPARE(profile.org, none);
    QCOMPARE(profile.col, none);
    QCOMPARE(profile.region, none);
    QCOMPARE(profile.flag, none);
    QCOMPARE(profile.email, none);

    // The section and key in small letters are found, while Org under [Works] does not count as
    // the customer's organisation.
    writeBytes(path(kProfileFile), "[options]\r\nflag=1\r\n[Works]\r\nOrg=elsewhere\r\n");
    profile = readCustomerProfile(m_dir->path());
    QCOMPARE(profile.org, none);
    QCOMPARE(profile.flag, QStringLiteral("1"));
    QCOMPARE(profile.email, none);
}

// The check describes a bad profile in one message and says separately whether the price column is
// known. The rows run from a sound file through an absent or empty one to one that lacks only Col.
void TestConfig::profileProblemsNameTheFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file; "<folder>": a folder
    QTest::addColumn<QString>("problem");    // %1: the file's path; empty: no problem
    QTest::addColumn<bool>("priceColumn");
    // Shared ending of the messages about a file that is absent, empty, unreadable or without
    // customer data. It begins with a blank because it follows a full stop.
    const QString tail = QStringLiteral(" Без него программа не знает организацию, регион и "
                                        "колонку цен клиента. Файл key.sir выдаёт поставщик "
                                        "вместе с программой.");
    QTest::newRow("as shipped") << shippedProfile() << QString() << true;
    QTest::newRow("missing") << QByteArray("<none>")
                             << QStringLiteral("Не найден профиль клиента key.sir (%1).") + tail
                             << false;
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("Профиль клиента key.sir (%1) пуст.") + tail << false;
    // Lines of blanks give the same message as a file of zero bytes.
    QTest::newRow("blank lines only")
        << QByteArray("\r\n \r\n") << QStringLiteral("Профиль клиента key.sir (%1) пуст.") + tail
        << false;
    QTest::newRow("a folder") << QByteArray("<folder>")
                              << QStringLiteral("Профиль клиента key.sir не прочитан. Не удалось "
                                                "прочитать файл %1: это папка.") +
                                     tail
                              << false;
    // What the saved order's total leaves when the distributor's file was never there.
    QTest::newRow("only the saved total")
        << QByteArray("[Works]\r\nSumCol=301\r\n")
        << QStringLiteral("В профиле клиента key.sir (%1) нет данных клиента: раздела [Options] "
                          "с ключами Org, Col, Region, Flag, email.") +
               tail
        << false;
    // Region and email are missing, yet no problem is reported: Col alone decides whether the
    // check passes.
    QTest::newRow("keys other than Col missing")
        << QByteArray("[Options]\r\nOrg=A\r\nCol=Price01\r\nFlag=0\r\n") << QString() << true;
    // The other four keys exist with empty values, so this is not the "no customer data" case
    // above, and the message names only Col.
    QTest::newRow("price column missing, empty values kept")
        << QByteArray("[Options]\r\nOrg=\r\nRegion=\r\nFlag=\r\nemail=\r\n")
        << QStringLiteral("В профиле клиента key.sir (%1) в разделе [Options] нет ключа Col "
                          "(колонка цен клиента): прайс-лист открыть нельзя. Файл key.sir выдаёт "
                          "поставщик вместе с программой.")
        << false;
}

void TestConfig::profileProblemsNameTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QFETCH(bool, priceColumn);
    const QString file = path(kProfileFile);
    // The marker texts are compared first, so they are never written as file content.
    if (content == "<folder>")
        QVERIFY(QDir(m_dir->path()).mkdir(QString::fromLatin1(kProfileFile)));
    else if (content != "<none>")
        writeBytes(file, content);

    const CustomerProfileCheck check = checkCustomerProfile(m_dir->path());

    // An empty text has no %1 to fill, and arg() would print a warning, so it is compared as it
    // is.
    QCOMPARE(check.problem, problem.isEmpty() ? problem : problem.arg(file));
    QCOMPARE(check.priceColumn, priceColumn);
    // Looked at, never written.
    if (content == "<none>")
        QVERIFY(!QFile::exists(file));
    else if (content != "<folder>")
        QCOMPARE(readBytes(file), content);
}

void TestConfig::stampDefaults()
{
    // The caller chooses the default, and both fields take it when the file is absent.
    PriceListStamp stamp = readPriceListStamp(m_dir->path(), "000");
    QCOMPARE(stamp.date, QStringLiteral("000"));
    QCOMPARE(stamp.time, QStringLiteral("000"));
    stamp = readPriceListStamp(m_dir->path(), "00");
    QCOMPARE(stamp.date, QStringLiteral("00"));
    QCOMPARE(stamp.time, QStringLiteral("00"));

    // Only the date is stored: it comes back with its trailing remark, and the time falls back on
    // its own.
    writeBytes(path(kStampFile), "[Options]\ndate=31/12/24 (test)\n");
    stamp = readPriceListStamp(m_dir->path(), "00");
    QCOMPARE(stamp.date, QStringLiteral("31/12/24 (test)"));
    QCOMPARE(stamp.time, QStringLiteral("00"));
}

// The total lives in the customer's profile file, so saving it must not disturb [Options].
void TestConfig::savedTotalLeavesOptionsUntouched()
{
    // With no file yet the saved total reads as "0".
    QCOMPARE(readSavedTotal(m_dir->path()), QStringLiteral("0"));
    const QByteArray options = shippedProfile();
    writeBytes(path(kProfileFile), options);

    // The first write appends [Works] and the second replaces the line in it. Two writes are
    // needed to show that the section is not added again.
    writeSavedTotal(m_dir->path(), QStringLiteral("1234,5"));
    writeSavedTotal(m_dir->path(), QStringLiteral("0,3"));
    QCOMPARE(readBytes(path(kProfileFile)), options + "[Works]\r\nSumCol=0,3\r\n");
    QCOMPARE(readSavedTotal(m_dir->path()), QStringLiteral("0,3"));
    QCOMPARE(readCustomerProfile(m_dir->path()).org, QStringLiteral("ООО «Ромашка»"));
}

// Rows that fail leave host empty and port 0 and expect the full message, which is a prefix
// followed by the text as entered.
void TestConfig::splitsHostAndPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");

    const QString badPort = QStringLiteral("Неверный номер порта в адресе сервера: ");
    const QString badAddress = QStringLiteral("Неверный адрес сервера: ");
    // The test passes 25 as the default port, so that is the port wherever the text names none.
    QTest::newRow("host") << "smtp.example.ru"
                          << "smtp.example.ru" << 25 << "";
    QTest::newRow("host:port") << "127.0.0.1:2525"
                               << "127.0.0.1" << 2525 << "";
    QTest::newRow("blanks around") << " mail:587 "
                                   << "mail" << 587 << "";
    QTest::newRow("highest port") << "mail:65535"
                                  << "mail" << 65535 << "";
    // The brackets mark where the address ends and are not part of the host.
    QTest::newRow("IPv6 with port") << "[::1]:2525"
                                    << "::1" << 2525 << "";
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1" << 25 << "";
    // Several colons without brackets are taken as an address, not as a host with port 1.
    QTest::newRow("bare IPv6") << "fe80::1"
                               << "fe80::1" << 25 << "";
    QTest::newRow("port 0") << "mail:0"
                            << "" << 0 << badPort + "mail:0";
    QTest::newRow("port too big") << "mail:65536"
                                  << "" << 0 << badPort + "mail:65536";
    // Its number would be 25, but seven digits are too many, so leading zeros are not accepted
    // without limit.
    QTest::newRow("port too long") << "mail:0000025"
                                   << "" << 0 << badPort + "mail:0000025";
    QTest::newRow("port not a number") << "mail:smtp"
                                       << "" << 0 << badPort + "mail:smtp";
    QTest::newRow("empty port") << "mail:"
                                << "" << 0 << badPort + "mail:";
    // QString's number conversion accepts a leading plus, so a port has to be checked for digits
    // and not just converted.
    QTest::newRow("signed port") << "mail:+25"
                                 << "" << 0 << badPort + "mail:+25";
    QTest::newRow("IPv6 bad port") << "[::1]:x"
                                   << "" << 0 << badPort + "[::1]:x";
    QTest::newRow("IPv6 unclosed") << "[::1"
                                   << "" << 0 << badAddress + "[::1";
    // After the closing bracket only a colon with a port may follow. This is an error of the
    // address, while "[::1]:x" is one of the port.
    QTest::newRow("IPv6 junk after") << "[::1]25"
                                     << "" << 0 << badAddress + "[::1]25";
}

void TestConfig::splitsHostAndPort()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);
    // Declared outside the lambda so that the result can be examined after errorOf() returns.
    HostAndPort split;
    QCOMPARE(errorOf([&] { split = splitHostAndPort(text, 25); }), error);
    // In failing rows the call assigned nothing, so only the message is compared.
    if (error.isEmpty()) {
        QCOMPARE(split.host, host);
        QCOMPARE(split.port, port);
    }
}

// Runs without a display. The moc output is included below because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
