// The folder the program keeps its files in: the program's own folder when it is writable,
// otherwise the user's folder, laid out from the program's folder without ever replacing what
// the user has, and all or nothing when the copy fails.
//
// The suite runs as root, whom file permissions do not stop, so whether the program's folder
// is writable is handed to InstallationFolder as a check of the test's choosing; the copying
// itself, its failures included, is real.

#include "app/InstallationFolder.h"
#include "demo/DemoInstallation.h"
#include "forms/MessageBox.h"
#include "forms/support/MessageRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kv;

namespace {

bool writable(const QString&)
{
    return true;
}

bool readOnly(const QString&)
{
    return false;
}

// Every file below the folder, by its relative name.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class InstallationFolderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writableProgramFolderIsUsedAsIs();
    void readOnlyProgramFolderLaysOutUserFolder();
    void sharedInstallationIsNeverWritten();
    void userFilesAreNeverReplaced();
    void templateFollowsTheProgram();
    void installationSettingsFollowTheDistributor();
    void failedCopyLeavesNothingHalfDone_data();
    void failedCopyLeavesNothingHalfDone();

private:
    QString program(const QString& name = {}) const { return m_dir->filePath("opt/") + name; }
    QString user(const QString& name = {}) const { return m_dir->filePath("home/Kvaltor/") + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
};

void InstallationFolderTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The distributor's installation as the package ships it, plus the files of someone who
    // once ran the program there: those are not the distributor's and are never copied.
    demo::DemoInstallationOptions options;
    options.rows = 40;
    demo::layOutDemoInstallation(program(), options);
    QVERIFY(QDir().mkpath(program("xls")));
    test::writeBytes(program("xls/template.xls"), "template of this version");
    test::writeBytes(program("temp.zak"), "an order left in the program's folder");
    QVERIFY(QFileInfo::exists(program("settings.ini")));
    m_messages.clear();
    test::recordMessages(m_messages);
}

void InstallationFolderTest::cleanup()
{
    setMessageInterceptor({});
    m_dir.reset();
}

void InstallationFolderTest::writableProgramFolderIsUsedAsIs()
{
    const InstallationFolder folder(program(), user(), writable);
    QVERIFY(folder.usesProgramFolder());
    QCOMPARE(openDataFolder(folder), std::optional<QString>(program()));
    QVERIFY(!QFileInfo::exists(user()));
    QVERIFY(m_messages.isEmpty());
}

void InstallationFolderTest::readOnlyProgramFolderLaysOutUserFolder()
{
    const InstallationFolder folder(program(), user(), readOnly);
    QVERIFY(!folder.usesProgramFolder());
    QCOMPARE(openDataFolder(folder), std::optional<QString>(user()));
    QVERIFY(m_messages.isEmpty());

    const QStringList expected{"dp.spr",   "key.sir",   "kvaltor.ini",
                               "news.spr", "price.dbf", "xls/template.xls"};
    QCOMPARE(filesBelow(user()), expected);
    for (const QString& name : expected)
        QCOMPARE(test::readBytes(user(name)), test::readBytes(program(name)));
    // The profile and the mail password are the user's alone.
    QCOMPARE(test::modeOf(user()), mode_t(0700));
    QCOMPARE(test::modeOf(user("kvaltor.ini")), mode_t(0600));

    // The next start finds everything in place.
    QCOMPARE(folder.prepare(), QStringList());
    QCOMPARE(filesBelow(user()), expected);
}

void InstallationFolderTest::sharedInstallationIsNeverWritten()
{
    // The package marks its folder; the superuser could write there, and must not.
    test::writeBytes(program(InstallationFolder::sharedMarkerFile()), "");
    const InstallationFolder folder(program(), user(), writable);
    QVERIFY(!folder.usesProgramFolder());
    QCOMPARE(openDataFolder(folder), std::optional<QString>(user()));
    QVERIFY(QFileInfo::exists(user("key.sir")));
    QVERIFY(!QFileInfo::exists(user(InstallationFolder::sharedMarkerFile())));
}

void InstallationFolderTest::userFilesAreNeverReplaced()
{
    // The user's profile holds the saved order's total, the price list was updated since,
    // and the settings and the order are the user's own.
    QVERIFY(QDir().mkpath(user()));
    const QByteArray profile = "[Options]\r\nOrg=Ромашка\r\n[Works]\r\nSumCol=1234,5\r\n";
    const QByteArray table = "a price table fetched by an update";
    test::writeBytes(user("key.sir"), profile);
    test::writeBytes(user("price.dbf"), table);
    test::writeBytes(user("settings.ini"), "[OptionsConnect]\r\nFlagPr=1\r\n");
    test::writeBytes(user("temp.zak"), "the user's order");
    // A name taken by a link to nowhere is not the program's to fill either.
    QVERIFY(QFile::link(user("nowhere"), user("news.spr")));

    const InstallationFolder folder(program(), user(), readOnly);
    QCOMPARE(folder.prepare(), QStringList({"kvaltor.ini", "dp.spr", "xls/template.xls"}));
    QCOMPARE(test::readBytes(user("key.sir")), profile);
    QCOMPARE(test::readBytes(user("price.dbf")), table);
    QCOMPARE(test::readBytes(user("settings.ini")), QByteArray("[OptionsConnect]\r\nFlagPr=1\r\n"));
    QCOMPARE(test::readBytes(user("temp.zak")), QByteArray("the user's order"));
    QVERIFY(QFileInfo(user("news.spr")).isSymLink());
    QCOMPARE(test::readBytes(user("kvaltor.ini")), test::readBytes(program("kvaltor.ini")));
}

void InstallationFolderTest::templateFollowsTheProgram()
{
    const InstallationFolder folder(program(), user(), readOnly);
    folder.prepare();
    // A new version of the program brings a new template: the user's copy follows it.
    test::writeBytes(program("xls/template.xls"), "template of the next version");
    QCOMPARE(folder.prepare(), QStringList{"xls/template.xls"});
    QCOMPARE(test::readBytes(user("xls/template.xls")), QByteArray("template of the next version"));
}

void InstallationFolderTest::installationSettingsFollowTheDistributor()
{
    const InstallationFolder folder(program(), user(), readOnly);
    folder.prepare();
    // An earlier version rewrote the user's copy with the password protected under a key
    // since lost; the program never writes kvaltor.ini now, so the shipped one takes its place.
    const QByteArray profile = "[Options]\r\nOrg=Ромашка\r\n[Works]\r\nSumCol=1234,5\r\n";
    test::writeBytes(user("key.sir"), profile);
    test::writeBytes(user("kvaltor.ini"), "[Installation]\r\nSmtpPassword=protected:1:AAAA\r\n");
    QCOMPARE(folder.prepare(), QStringList{"kvaltor.ini"});
    QCOMPARE(test::readBytes(user("kvaltor.ini")), test::readBytes(program("kvaltor.ini")));
    QCOMPARE(test::modeOf(user("kvaltor.ini")), mode_t(0600));
    QCOMPARE(test::readBytes(user("key.sir")), profile);
    // The distributor's new servers reach the user with the next start.
    test::writeBytes(program("kvaltor.ini"), "[Installation]\r\nSmtpServer=mail.example:587\r\n");
    QCOMPARE(folder.prepare(), QStringList{"kvaltor.ini"});
    QCOMPARE(test::readBytes(user("kvaltor.ini")), test::readBytes(program("kvaltor.ini")));
    QCOMPARE(folder.prepare(), QStringList());
}

void InstallationFolderTest::failedCopyLeavesNothingHalfDone_data()
{
    QTest::addColumn<QString>("blocker");  // a plain file put where a folder must go
    QTest::addColumn<qint64>("sizeLimit"); // the largest file the process may write, 0: none
    QTest::addColumn<QString>("reason");

    // No folder can be made where a file is, not even by the superuser.
    QTest::newRow("no user folder")
        << QString("home/Kvaltor") << qint64(0) << QString("не удалось создать папку");
    // Found after the distributor's files are planned: none of them may arrive.
    QTest::newRow("no template folder")
        << QString("home/Kvaltor/xls") << qint64(0) << QString("не удалось создать папку");
    // A full disk: the profile and the settings fit, the price table does not.
    QTest::newRow("disk full") << QString() << qint64(4096) << QString("не удалось записать");
}

void InstallationFolderTest::failedCopyLeavesNothingHalfDone()
{
    QFETCH(QString, blocker);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, reason);
    QVERIFY(QFileInfo(program("price.dbf")).size() > sizeLimit);
    QVERIFY(QDir().mkpath(m_dir->filePath("home")));
    QStringList before;
    if (!blocker.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(m_dir->filePath(blocker)).absolutePath()));
        test::writeBytes(m_dir->filePath(blocker), "not a folder");
        if (QFileInfo(user()).isDir())
            before = filesBelow(user());
    }

    const InstallationFolder folder(program(), user(), readOnly);
    std::optional<QString> opened;
    {
        std::unique_ptr<test::FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit = std::make_unique<test::FileSizeLimit>(rlim_t(sizeLimit));
        opened = openDataFolder(folder);
    }
    QVERIFY(!opened);
    QCOMPARE(m_messages.size(), 1);
    const QString& message = m_messages.constFirst();
    QVERIFY2(
        message.startsWith(QStringLiteral("Не удалось подготовить папку с файлами программы «") +
                           QDir::toNativeSeparators(user()) + "»"),
        qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains("запустите программу снова"), qPrintable(message));

    // Nothing of the distributor's arrived, no temporary file is left behind.
    if (QFileInfo(user()).isDir())
        QCOMPARE(filesBelow(user()), before);
}

QTEST_MAIN(InstallationFolderTest)
#include "tst_installation_folder.moc"
