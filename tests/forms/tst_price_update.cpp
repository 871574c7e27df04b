// The price-list update against a real HTTP server on loopback (Python's http.server with a
// handler for the faults): the three files fetched, checked and installed all or nothing; then
// the whole road through the main window and the question dialog.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStatement.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/TransferDialog.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ModalAnswer.h"
#include "forms/support/ProgramWindows.h"
#include "net/HttpClient.h"
#include "net/PriceListUpdate.h"
#include "net/TransferControl.h"
#include "net/UpdateJournal.h"
#include "support/FileSizeLimit.h"
#include "support/HttpTestServer.h"
#include "support/PriceTableWriter.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kv;

namespace {

// The version label shows these two values joined by a space, "01.12.26 09.00". Both differ from
// those of the new stamp, so the label tells which list is installed.
const QString kOldStamp = QStringLiteral("[Options]\r\ndate=01.12.26\r\ntime=09.00\r\n");
const QString kNewStamp = QStringLiteral("[Options]\r\ndate=21.12.26\r\ntime=10.30\r\n");
const QByteArray kOldNews = "Old news\r\n";
// RTF as a distributor writes it: Windows-1251 escapes.
const QByteArray kNewNews = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 {\\b "
                            "\\'cd\\'ee\\'e2\\'fb\\'e5} \\'f2\\'ee\\'e2\\'e0\\'f0\\'fb\\par}";
// What the news page should show for kNewNews once the RTF escapes are decoded as Windows-1251 and
// the bold and font marks are gone.
const QString kNewNewsText = QStringLiteral("Новые товары");

// One record for test::writePriceTable(), keyed by field name. The code and the name are char
// strings, and the name is decoded from UTF-8.
QJsonObject goods(const char* code, const char* name, double price)
{
    return {{"TovarSCod", code}, {"TovarName", QString::fromUtf8(name)}, {"Price03", price}};
}

// What python prints for the arguments and the input.
QByteArray pythonOutput(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess python;
    // The program is started without a shell, so paths and script text need no quoting.
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON), arguments);
    python.write(input);
    // Closing the channel marks the end of the input. A script that reads stdin to its end would
    // otherwise wait until the timeout.
    python.closeWriteChannel();
    // A failed start, a timeout of two minutes, a crash and a nonzero exit code all stop the whole
    // run through qFatal. QVERIFY cannot be used in a function that returns a value.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        qFatal("python failed: %s", python.readAllStandardError().constData());
    return python.readAllStandardOutput();
}

// zlib as Python packs it: a tool we did not write.
QByteArray zlibPacked(const QByteArray& bytes)
{
    return pythonOutput(
        {QStringLiteral("-c"), QStringLiteral("import sys, zlib; sys.stdout.buffer.write("
                                              "zlib.compress(sys.stdin.buffer.read(), 9))")},
        bytes);
}

// The same of a file, which need not pass through this process.
QByteArray zlibPackedFile(const QString& path)
{
    // With -c the script's own arguments start at sys.argv[1], which is the path here.
    return pythonOutput({QStringLiteral("-c"),
                         QStringLiteral("import sys, zlib; sys.stdout.buffer.write("
                                        "zlib.compress(open(sys.argv[1], 'rb').read()))"),
                         path});
}

// A table of the given fields holding one record `records` times, written by python3-dbf
// (fixtures/dbf/write_repeated_table.py); the fields as that script takes them.
void writeRepeatedTable(const QString& path, const QStringList& fields, int records)
{
    // The fields go as one argument, for example "CreateDate D; VidTovar C(1)".
    pythonOutput({QStringLiteral(KVALTOR_FIXTURES "/dbf/write_repeated_table.py"), path,
                  fields.join(QStringLiteral("; ")), QString::number(records)});
}

// The fields the catalogue shows with the profile's price column Price03, as few bytes wide
// as they can be.
const QStringList kCatalogueFields{"CreateDate D",   "VidTovar C(1)",   "TovarSCod C(1)",
                                   "TovarName C(1)", "TovarEdini C(1)", "OtdelOst N(1,0)",
                                   "Price03 N(1,0)", "Zakupka N(1,0)",  "Rezerv N(1,0)"};

// Keeps the order of kCatalogueFields, which is also the order in which the refusal message is
// expected to list missing fields. A name that is not in the list is ignored without notice, so a
// misspelt one would leave the table complete.
QStringList catalogueFieldsWithout(const QStringList& names)
{
    QStringList fields;
    for (const QString& field : kCatalogueFields) {
        // The name is the part before the first space: "Price03 N(1,0)" is compared as "Price03".
        if (!names.contains(field.section(QLatin1Char(' '), 0, 0)))
            fields << field;
    }
    return fields;
}

// Returns bare file names sorted by name, so they can be compared with a literal list. The pattern
// must match the whole name: "dp.spr.A1b2C3.part.bak" is not listed.
QStringList partFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files);
}

// One update of the installation's price list, as the question dialog runs it.
struct Fetch
{
    // The last two arguments are the base name of the table and the profile's price column; init()
    // writes the same column to key.sir.
    explicit Fetch(const QString& dataDir)
        : client(control), update(dataDir, QStringLiteral("price"), QStringLiteral("Price03"))
    {
    }
    // Declared before the client, which is constructed from it, and therefore destroyed after it.
    // Cancelling here ends a download that runs through the client.
    TransferControl control;
    HttpClient client;
    PriceListUpdate update;
};

using Program = test::ProgramWindows;

} // namespace

// The tests up to strayPartFilesAreRemoved call the settings, download, install and recovery code
// directly; the later ones start the program's windows and press their buttons. initTestCase()
// builds the tables and the archive once, and init() then lays out a fresh installation with the
// old list and a fresh web folder with the new one. A test spoils one of the two sides, runs the
// update and compares the folder with the complete old or the complete new set of files.
class PriceUpdateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void proxySettings_data();
    void proxySettings();
    void installsAllThreeFiles_data();
    void installsAllThreeFiles();
    void failureLeavesEverything_data();
    void failureLeavesEverything();
    void tableTheCatalogueCannotShowIsRefused_data();
    void tableTheCatalogueCannotShowIsRefused();
    void failedWriteKeepsTheOldList_data();
    void failedWriteKeepsTheOldList();
    void cancelLeavesEverything();
    void readOnlyFileStopsTheInstall();
    void interruptedInstallIsRolledForward_data();
    void interruptedInstallIsRolledForward();
    void hostileJournalRenamesNothing_data();
    void hostileJournalRenamesNothing();
    void strayPartFilesAreRemoved();

    void updateThroughTheWindows();
    void failedUpdateThroughTheWindows_data();
    void failedUpdateThroughTheWindows();
    void updateAfterStartWithoutTable();
    void startCompletesAnInterruptedInstall();
    void exitCancelsRunningTransfer();

private:
    // The path ends with a slash, and the functions under test receive it in that form.
    QString dataDir() const { return m_folder->path() + QLatin1Char('/'); }
    // The folders below the web root repeat the path of the request, /files/orvendi/ and the file
    // name.
    QString published(const QString& name) const
    {
        return m_web->filePath(QStringLiteral("files/orvendi/") + name);
    }
    // Overwrites what init() published under that name, so it has to run before the update asks
    // for the file.
    void publish(const QString& name, const QByteArray& bytes)
    {
        test::writeBytes(published(name), bytes);
    }
    void verifyOldFilesInPlace();
    // An install killed after its journal and the first `done` renames: the journal, the
    // downloads still waiting, and the targets already replaced.
    void layOutInterruptedInstall(int done);
    void verifyNewFilesInPlace();
    // The distributor's files on the server, which the installation names as its UpdateServer.
    bool publishOn(test::HttpTestServer& server, const QMap<QString, QString>& faults = {});
    std::unique_ptr<Program> start();
    // Presses "Загрузить прайс", then "ДА" in the question dialog, then, once the update has
    // ended, "ВЫХОД".
    void updateThroughDialog(TForm1& form);

    // The tables and the archive are shared by the tests. A test that needs other bytes makes a
    // copy or publishes its own.
    QByteArray m_oldTable;
    QByteArray m_newTable;
    QByteArray m_newArchive;
    // The installation's own parent, so that a file written beside it is this run's alone.
    std::unique_ptr<QTemporaryDir> m_parent;
    // Lies inside m_parent and is declared after it, so at the end it is removed first.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QTemporaryDir> m_web;
    std::unique_ptr<SecretProtector> m_secrets;
    // Filled by the recorder from init(), or by a test that sets an interceptor of its own. One
    // test object serves the whole run, so init() has to empty the list.
    QStringList m_messages;
};

void PriceUpdateTest::initTestCase()
{
    // Sets the default locale for the run, so that formatting that follows it does not depend on
    // the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The folder goes when this function returns; the tables live on only as bytes in the members.
    QTemporaryDir tables;
    const QString oldTable = tables.filePath(QStringLiteral("old.dbf"));
    const QString newTable = tables.filePath(QStringLiteral("new.dbf"));
    // Two goods here and three in the new table: the row count of the grid alone tells which list
    // is open.
    QVERIFY(test::writePriceTable(
        oldTable, {goods("1001", "Бумага А4", 150.5), goods("1002", "Ручка синяя", 12.25)}));
    QVERIFY(test::writePriceTable(newTable,
                                  {goods("2001", "Скрепки", 30), goods("2002", "Степлер", 310),
                                   goods("2003", "Клей-карандаш", 45.9)}));
    m_oldTable = test::readBytes(oldTable);
    m_newTable = test::readBytes(newTable);
    // Packed from the very bytes of the new table, so the installed price.dbf can be compared with
    // m_newTable exactly.
    m_newArchive = zlibPacked(m_newTable);
}

void PriceUpdateTest::init()
{
    m_parent = std::make_unique<QTemporaryDir>();
    QVERIFY(m_parent->isValid());
    // The template has no placeholder for the random part, so QTemporaryDir appends one to
    // "installation".
    m_folder = std::make_unique<QTemporaryDir>(m_parent->filePath(QStringLiteral("installation")));
    m_web = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid() && m_web->isValid());
    // The key is a file in the test's own folder, so the user's keys take no part.
    m_secrets = std::make_unique<SecretProtector>(
        makeFileKeyStore(m_folder->filePath(QStringLiteral("secret.key"))));
    // Price03 becomes the price column of the catalogue. The rows that drop this field from a
    // table rely on it.
    ini::writeValue(m_folder->filePath(QStringLiteral("key.sir")), QStringLiteral("Options"),
                    QStringLiteral("Col"), QStringLiteral("Price03"));
    ini::writeValue(m_folder->filePath(QStringLiteral("key.sir")), QStringLiteral("Options"),
                    QStringLiteral("Org"), QStringLiteral("ООО \"Ромашка\""));
    test::writeBytes(m_folder->filePath(QStringLiteral("price.dbf")), m_oldTable);
    test::writeBytes(m_folder->filePath(QStringLiteral("dp.spr")), kOldStamp.toLatin1());
    test::writeBytes(m_folder->filePath(QStringLiteral("news.spr")), kOldNews);

    QVERIFY(QDir().mkpath(m_web->filePath(QStringLiteral("files/orvendi"))));
    publish(QStringLiteral("news.spr"), kNewNews);
    publish(QStringLiteral("dp.spr"), kNewStamp.toLatin1());
    publish(QStringLiteral("price.arc"), m_newArchive);
    m_messages.clear();
    // Messages go to the list and no box opens. A test that calls setMessageInterceptor() itself
    // replaces this recorder and has to append to m_messages on its own.
    test::recordMessages(m_messages);
}

void PriceUpdateTest::cleanup()
{
    // Several tests capture their locals by reference in an interceptor, which must not outlive
    // them.
    setMessageInterceptor({});
}

// Compares the three files byte by byte and allows no archive, temporary copy or journal. init()
// lays out no price.arc, so any archive found here would come from the update. A failed QCOMPARE
// returns from this helper only; the test is marked failed, but its next lines still run.
void PriceUpdateTest::verifyOldFilesInPlace()
{
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_oldTable);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("dp.spr"))), kOldStamp.toLatin1());
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("news.spr"))), kOldNews);
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("price.arc"))));
    QCOMPARE(partFiles(m_folder->path()), QStringList());
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("update.jrn"))));
}

// The argument is the number of renames already made. With 1, price.dbf is new, while
// price.arc.aB3dE1.part, news.spr.aB3dE2.part and dp.spr.aB3dE3.part still wait beside the old
// news and stamp. With 4 no temporary copy is left, only the journal.
void PriceUpdateTest::layOutInterruptedInstall(int done)
{
    // The list stands in the order of the renames. The stamp is last, so a new stamp means that
    // the files before it are new as well.
    const QList<std::pair<QString, QByteArray>> files{{"price.dbf", m_newTable},
                                                      {"price.arc", m_newArchive},
                                                      {"news.spr", kNewNews},
                                                      {"dp.spr", kNewStamp.toLatin1()}};
    QByteArray journal;
    for (int i = 0; i < files.size(); ++i) {
        const auto& [target, bytes] = files.at(i);
        // Five fixed characters and the index make six between the target's name and ".part". That
        // is the form recovery recognises; strayPartFilesAreRemoved shows that five characters are
        // not enough.
        const QString temporary = target + QStringLiteral(".aB3dE%1.part").arg(i);
        // One line for each file: temporary name, tab, target, CRLF. Files already renamed are
        // listed too, so recovery has to accept a source that is gone.
        journal += (temporary + QLatin1Char('\t') + target + QStringLiteral("\r\n")).toLatin1();
        test::writeBytes(m_folder->filePath(i < done ? target : temporary), bytes);
    }
    test::writeBytes(m_folder->filePath(QStringLiteral("update.jrn")), journal);
}

// The archive is expected too: the update keeps price.arc beside the table unpacked from it. No
// temporary copy and no journal may remain, for a journal left behind would be taken up again at
// the next start.
void PriceUpdateTest::verifyNewFilesInPlace()
{
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_newTable);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.arc"))), m_newArchive);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("news.spr"))), kNewNews);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("dp.spr"))), kNewStamp.toLatin1());
    QCOMPARE(partFiles(m_folder->path()), QStringList());
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("update.jrn"))));
}

void PriceUpdateTest::proxySettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<bool>("basic");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    QTest::newRow("no settings") << "" << false << false << 0 << "";
    // With the flag off a bad port is no error, as the proxy settings are not used at all.
    QTest::newRow("flag off, port not read") << "FlagPr=0\r\nPortH=abc\r\n"
                                             << false << false << 0 << "";
    // The flag is compared as a whole: "11" does not count as 1.
    QTest::newRow("flag not exactly 1") << "FlagPr=11\r\nPortH=3128\r\n"
                                        << false << false << 0 << "";
    // FlagPrAu=0 turns the credentials off, yet the user name is still read, as the test checks.
    QTest::newRow("proxy without credentials")
        << "FlagPr=1\r\nFlagPrAu=0\r\nHostH=proxy.local\r\nPortH=3128\r\nUnameH=u\r\n"
        << true << false << 3128 << "";
    QTest::newRow("proxy with credentials")
        << "FlagPr=1\r\nFlagPrAu=1\r\nHostH=proxy.local\r\nPortH=8080\r\nUnameH=u\r\n"
        << true << true << 8080 << "";
    // For the rows that expect an error the columns for the proxy are not looked at; the test
    // returns once the message is checked.
    QTest::newRow("empty port") << "FlagPr=1\r\nHostH=proxy.local\r\nPortH=\r\n"
                                << false << false << 0 << "Порт прокси-сервера";
    QTest::newRow("port not a number") << "FlagPr=1\r\nHostH=proxy.local\r\nPortH=31x\r\n"
                                       << false << false << 0 << "Порт прокси-сервера";
}

void PriceUpdateTest::proxySettings()
{
    QFETCH(QString, settings);
    QFETCH(bool, proxied);
    QFETCH(bool, basic);
    QFETCH(int, port);
    QFETCH(QString, error);
    // With empty settings no settings.ini is written, so that row covers a missing file.
    if (!settings.isEmpty())
        test::writeBytes(m_folder->filePath(QStringLiteral("settings.ini")),
                         ("[OptionsConnect]\r\n" + settings).toLatin1());
    std::optional<HttpProxy> proxy;
    // errorOf() returns the text of the error, or an empty string when none was thrown. The proxy
    // is assigned inside the lambda and stays empty if reading throws.
    const QString message = test::errorOf([&] { proxy = readUpdateProxy(dataDir(), *m_secrets); });
    if (!error.isEmpty()) {
        QVERIFY2(message.contains(error), qPrintable(message));
        return;
    }
    QCOMPARE(message, QString());
    QCOMPARE(proxy.has_value(), proxied);
    if (proxied) {
        QCOMPARE(proxy->host, QStringLiteral("proxy.local"));
        QCOMPARE(proxy->port, port);
        QCOMPARE(proxy->basicCredentials, basic);
        QCOMPARE(proxy->user, QStringLiteral("u"));
    }
}

void PriceUpdateTest::installsAllThreeFiles_data()
{
    QTest::addColumn<QByteArray>("after"); // what the archive holds after its zlib stream
    // An empty tail leaves the published archive as init() made it.
    QTest::newRow("archive ending with its stream") << QByteArray();
    QTest::newRow("bytes after the stream are ignored") << QByteArray("trailing bytes");
}

void PriceUpdateTest::installsAllThreeFiles()
{
    QFETCH(QByteArray, after);
    publish(QStringLiteral("price.arc"), m_newArchive + after);
    test::HttpTestServer server;
    QVERIFY2(server.start(m_web->path()), qPrintable(server.errorString()));
    Fetch fetch(dataDir());
    // The download fetches and checks the files into temporary copies; install() is a separate
    // step that puts them in place.
    fetch.update.download(fetch.client, server.hostAndPort());
    // Nothing is in place before install().
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_oldTable);
    fetch.update.install();

    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_newTable);
    // The archive is kept as it was received, trailing bytes included, though unpacking stops at
    // the end of the stream.
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.arc"))),
             m_newArchive + after);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("dp.spr"))), kNewStamp.toLatin1());
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("news.spr"))), kNewNews);
    QCOMPARE(partFiles(m_folder->path()), QStringList());
    QStringList lines;
    for (const test::RecordedRequest& request : server.requests())
        lines << request.line;
    // The whole list is compared, so a repeated or additional request fails as well. The archive
    // comes last, after the two small files.
    QCOMPARE(lines, QStringList({"GET /files/orvendi/news.spr HTTP/1.1",
                                 "GET /files/orvendi/dp.spr HTTP/1.1",
                                 "GET /files/orvendi/price.arc HTTP/1.1"}));
}

void PriceUpdateTest::failureLeavesEverything_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fault");     // of the test server, or how the archive is spoilt
    QTest::addColumn<QStringList>("error"); // what the message names
    // Four faults for each of the three files give twelve rows, named for example "dp.spr 404".
    for (const char* file : {"news.spr", "dp.spr", "price.arc"}) {
        const QString name = QString::fromLatin1(file);
        QTest::addRow("%s 404", file) << name << "404" << QStringList{name, "404 Not Found"};
        QTest::addRow("%s 302", file)
            << name << "302 http://127.0.0.1:1/elsewhere" << QStringList{name, "302"};
        // An error status is no file content: the update must report it and not store the body of
        // the answer.
        QTest::addRow("%s 500", file) << name << "500" << QStringList{name, "500"};
        QTest::addRow("%s dropped", file) << name << "drop" << QStringList{name};
    }
    // The small files are cut off as they stream in, told in the limit of each.
    QTest::newRow("news.spr without end") << "news.spr"
                                          << "endless" << QStringList{"news.spr", "(4 МБ)"};
    QTest::newRow("dp.spr without end") << "dp.spr"
                                        << "endless" << QStringList{"dp.spr", "(64 КБ)"};
    // One byte more than the limit, kMaxNewsBytes here and kMaxStampBytes for dp.spr, so a
    // comparison that is off by one shows up. Unlike the endless answer, this file does have an
    // end.
    QTest::newRow("news.spr over its limit") << "news.spr"
                                             << "oversized" << QStringList{"news.spr", "(4 МБ)"};
    QTest::newRow("dp.spr over its limit") << "dp.spr"
                                           << "oversized" << QStringList{"dp.spr", "(64 КБ)"};
    QTest::newRow("truncated archive") << "price.arc"
                                       << "truncate" << QStringList{"price.arc"};
    QTest::newRow("corrupt archive") << "price.arc"
                                     << "corrupt" << QStringList{"price.arc"};
    // The archive is a sound zlib stream of 3000 letters "x". Unpacking succeeds, so the refusal
    // has to come from the check of the table.
    QTest::newRow("archive of no table") << "price.arc"
                                         << "not a table" << QStringList{"price.arc", "dBASE"};
}

void PriceUpdateTest::failureLeavesEverything()
{
    QFETCH(QString, file);
    QFETCH(QString, fault);
    QFETCH(QStringList, error);
    // Stays empty for the kinds that spoil the published bytes; the server then answers normally
    // and only the content is bad.
    QMap<QString, QString> faults;
    // Half of the bytes: the stream breaks off before its end, although the server delivers the
    // file completely.
    if (fault == QLatin1String("truncate"))
        publish(file, m_newArchive.left(m_newArchive.size() / 2));
    else if (fault == QLatin1String("corrupt")) {
        QByteArray spoilt = m_newArchive;
        // XOR with a nonzero value changes each of the 16 bytes for certain and keeps the size, so
        // the length cannot give the damage away.
        for (qsizetype i = spoilt.size() / 3; i < spoilt.size() / 3 + 16; ++i)
            spoilt[i] = char(spoilt[i] ^ 0x5a);
        publish(file, spoilt);
    } else if (fault == QLatin1String("not a table"))
        publish(file, zlibPacked(QByteArray(3000, 'x')));
    else if (fault == QLatin1String("oversized"))
        publish(file,
                QByteArray((file == QLatin1String("dp.spr") ? kMaxStampBytes : kMaxNewsBytes) + 1,
                           '\n'));
    else
        faults[QStringLiteral("/files/orvendi/") + file] = fault;

    test::HttpTestServer server;
    QVERIFY2(server.start(m_web->path(), faults), qPrintable(server.errorString()));
    Fetch fetch(dataDir());
    const QString message =
        test::errorOf([&] { fetch.update.download(fetch.client, server.hostAndPort()); });
    // The message must contain each expected part, in whatever order they stand.
    for (const QString& part : error)
        QVERIFY2(message.contains(part), qPrintable(message));
    // The temporary copies carry names of their own that the user never needs to see.
    QVERIFY2(!message.contains(QLatin1String(".part")), qPrintable(message));
    verifyOldFilesInPlace();
}

void PriceUpdateTest::tableTheCatalogueCannotShowIsRefused_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("error"); // what the message names; empty: installed
    // The fields are as narrow as they can be, so this row also shows that names decide and not
    // widths.
    QTest::newRow("every field the catalogue shows") << kCatalogueFields << 3 << QStringList();
    QTest::newRow("without the names") << catalogueFieldsWithout({"TovarName"}) << 3
                                       << QStringList{"price.arc", "нужны каталогу: TovarName."};
    // The table does have prices, but under other columns. The profile chose Price03, and without
    // it the catalogue cannot be shown.
    QTest::newRow("other price tiers, not the profile's")
        << catalogueFieldsWithout({"Price03"}) + QStringList{"Price01 N(5,2)", "Price02 N(5,2)"}
        << 3 << QStringList{"нужны каталогу: Price03."};
    QTest::newRow("without the code and the price")
        << catalogueFieldsWithout({"TovarSCod", "Price03"}) << 3
        << QStringList{"нужны каталогу: TovarSCod, Price03."};
    // CreateDate and VidTovar count as needed although the grid does not display them, since the
    // catalogue's statement uses them.
    QTest::newRow("without the fields the grid hides")
        << catalogueFieldsWithout({"CreateDate", "VidTovar"}) << 3
        << QStringList{"нужны каталогу: CreateDate, VidTovar."};
    QTest::newRow("none of them") << QStringList{"Other C(3)"} << 1
                                  << QStringList{"нужны каталогу: CreateDate, VidTovar, "
                                                 "TovarSCod, TovarName, TovarEdini, OtdelOst, "
                                                 "Price03, Zakupka, Rezerv."};
    // A small archive of a table of empty records, more than any price list holds.
    QTest::newRow("more records than a price list holds")
        << kCatalogueFields << 5'000'001 << QStringList{"price.arc", "price.dbf"};
}

// The update takes a table only when the catalogue can show it: anything else would replace a
// good list with an empty catalogue.
void PriceUpdateTest::tableTheCatalogueCannotShowIsRefused()
{
    QFETCH(QStringList, fields);
    QFETCH(int, records);
    QFETCH(QStringList, error);
    QTemporaryDir tables;
    QVERIFY(tables.isValid());
    // The table gets the name it will have once installed, so the same statement can open it in
    // this folder below.
    const QString table = tables.filePath(QStringLiteral("price.dbf"));
    writeRepeatedTable(table, fields, records);
    const QByteArray archive = zlibPackedFile(table);
    // The records are identical and pack well, even five million of them. The size of the archive
    // is thus no reason to refuse it; what it unpacks to is.
    QVERIFY(archive.size() < 1024 * 1024);
    publish(QStringLiteral("price.arc"), archive);
    // What the catalogue itself makes of the table.
    bool catalogueShowsIt = true;
    {
        // The block closes the query before the update starts, so the table is no longer held
        // open.
        CatalogueQuery query(tables.path());
        query.setStatement(fullCatalogue(QStringLiteral("price.dbf"), QStringLiteral("Price03")));
        catalogueShowsIt = test::errorOf([&] { query.open(); }).isEmpty();
    }
    // Ties the expected result to the catalogue itself: a row that expects a refusal must also
    // fail to open there. If the catalogue comes to need another field, this line fails before the
    // update is blamed.
    QCOMPARE(catalogueShowsIt, error.isEmpty());

    test::HttpTestServer server;
    QVERIFY2(server.start(m_web->path()), qPrintable(server.errorString()));
    Fetch fetch(dataDir());
    // Both steps run under one errorOf(), so the test does not prescribe which of them refuses the
    // table.
    const QString message = test::errorOf([&] {
        fetch.update.download(fetch.client, server.hostAndPort());
        fetch.update.install();
    });
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        // The installed table is compared with the one written by the script, not with m_newTable,
        // as this test published its own archive.
        QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))),
                 test::readBytes(table));
        return;
    }
    for (const QString& part : error)
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("прежний прайс-лист, его версия и новости оставлены")),
             qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String(".part")), qPrintable(message));
    verifyOldFilesInPlace();
}

void PriceUpdateTest::failedWriteKeepsTheOldList_data()
{
    QTest::addColumn<qint64>("sizeLimit"); // of every file this process writes
    QTest::addColumn<QStringList>("error");
    // The archive is a few KB, its table some hundred: a limit between them stops the unpacking.
    QTest::newRow("the table over the limit")
        << qint64(64 * 1024)
        << QStringList{"price.dbf", "допустимый для пользователя размер файла"};
    QTest::newRow("the archive over the limit")
        << qint64(1024) << QStringList{"price.arc", "допустимый для пользователя размер файла"};
}

// A write refused by the system, here by the user's limit on the size of files (with SIGXFSZ
// ignored, as the program does), is told as that limit, whichever file hit it, and changes
// nothing. The limit is this process's own, lowered for the update alone: the test server runs
// already and keeps its own.
void PriceUpdateTest::failedWriteKeepsTheOldList()
{
    QFETCH(qint64, sizeLimit);
    QFETCH(QStringList, error);
    QJsonArray many;
    // Two thousand equal records make a large table that still packs into a small archive, as the
    // check below demands for both limits to have an effect.
    for (int i = 0; i < 2000; ++i)
        many.append(goods("3001", "Тетрадь в клетку", 20.5));
    const QString table = m_web->filePath(QStringLiteral("big.dbf"));
    QVERIFY(test::writePriceTable(table, many));
    const QByteArray archive = zlibPacked(test::readBytes(table));
    // Checks the premises of the two rows: the archive must lie between 1 KB and 64 KB and the
    // table above 64 KB. Otherwise a row would hit the limit with the wrong file or not at all.
    QVERIFY(archive.size() > 1024 && archive.size() < 64 * 1024 &&
            QFileInfo(table).size() > 64 * 1024);
    publish(QStringLiteral("price.arc"), archive);
    test::HttpTestServer server;
    QVERIFY2(server.start(m_web->path()), qPrintable(server.errorString()));
    Fetch fetch(dataDir());

    QString message;
    {
        const test::FileSizeLimit limit{rlim_t(sizeLimit)};
        // The error is caught and kept as text inside the block, so it can be examined after the
        // limit has ended.
        message = test::errorOf([&] { fetch.update.download(fetch.client, server.hostAndPort()); });
    }
    for (const QString& part : error)
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Прайс-лист не обновлён")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String(".part")), qPrintable(message));
    // news.spr and dp.spr are far below both limits, so they had been fetched before the write
    // failed; their temporary copies must be gone too.
    verifyOldFilesInPlace();
}

void PriceUpdateTest::cancelLeavesEverything()
{
    test::HttpTestServer server;
    QVERIFY2(server.start(m_web->path(), {{"/files/orvendi/price.arc", "slow 5"}}),
             qPrintable(server.errorString()));
    Fetch fetch(dataDir());
    // The timer can fire only if download() keeps the event loop running while it waits. The delay
    // leaves time for the two small files, which carry no fault, so the cancel is aimed at the
    // slow archive.
    QTimer::singleShot(500, [&] { fetch.control.cancel(); });
    // A cancel has an exception type of its own, which lets callers tell it from a failure; an
    // ordinary error would not pass here.
    QVERIFY_THROWS_EXCEPTION(TransferCancelled,
                             fetch.update.download(fetch.client, server.hostAndPort()));
    verifyOldFilesInPlace();
}

// The callers run this before start(), so the program finds the server's address in its
// installation file. It returns false instead of using QVERIFY, which cannot leave a function that
// returns bool; the callers check the result.
bool PriceUpdateTest::publishOn(test::HttpTestServer& server, const QMap<QString, QString>& faults)
{
    if (!server.start(m_web->path(), faults)) {
        qWarning("%s", qPrintable(server.errorString()));
        return false;
    }
    // The address is known only once the server runs, so it is written after the start succeeded.
    ini::writeValue(installationFilePath(dataDir()), QStringLiteral("Installation"),
                    QStringLiteral("UpdateServer"), server.hostAndPort());
    return true;
}

void PriceUpdateTest::readOnlyFileStopsTheInstall()
{
    // The stamp is replaced last: were it refused only then, the table would already be new.
    const QString stamp = m_folder->filePath(QStringLiteral("dp.spr"));
    // On POSIX a rename over a read-only file succeeds as long as the folder is writable. The
    // refusal therefore has to come from a check made by the update, not from the rename.
    QVERIFY(QFile::setPermissions(stamp, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    test::HttpTestServer server;
    QVERIFY2(server.start(m_web->path()), qPrintable(server.errorString()));
    Fetch fetch(dataDir());
    // The read-only stamp does not disturb the download, which writes only temporary copies; this
    // call stands outside errorOf() and must succeed.
    fetch.update.download(fetch.client, server.hostAndPort());
    const QString message = test::errorOf([&] { fetch.update.install(); });
    QVERIFY2(message.contains(QLatin1String("dp.spr")) &&
                 message.contains(QStringLiteral("Прежний прайс-лист оставлен")),
             qPrintable(message));
    // Table and news come before the stamp in the order of renames. That both are still old shows
    // that the stamp was examined before the first rename.
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_oldTable);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("news.spr"))), kOldNews);
    QCOMPARE(test::readBytes(stamp), kOldStamp.toLatin1());
}

void PriceUpdateTest::interruptedInstallIsRolledForward_data()
{
    QTest::addColumn<int>("done");
    // All four downloads wait and the old files are untouched. The journal alone decides that the
    // install goes forward and is not dropped.
    QTest::newRow("killed before the first rename") << 0;
    // The dangerous middle state: the table is new, while news and stamp still describe the old
    // one.
    QTest::newRow("new table, old stamp") << 1;
    QTest::newRow("only the stamp left") << 3;
    // Nothing is left to rename, so recovery must take the missing sources as done and just remove
    // the journal.
    QTest::newRow("killed before the journal went") << 4;
}

void PriceUpdateTest::interruptedInstallIsRolledForward()
{
    QFETCH(int, done);
    layOutInterruptedInstall(done);
    // A journal's temporary file of a kill while it was written.
    test::writeBytes(m_folder->filePath(QStringLiteral("update.jrn.tmp-Q1w2E3")), "dp.spr");

    // The second argument is the base name of the list, from which price.dbf and price.arc follow.
    // An interrupted install is completed without an error.
    QCOMPARE(test::errorOf([&] { completeInterruptedUpdate(dataDir(), QStringLiteral("price")); }),
             QString());

    verifyNewFilesInPlace();
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("update.jrn.tmp-Q1w2E3"))));
    // The profile lies in the same folder, and tidying up must not touch it.
    QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("key.sir"))));
}

void PriceUpdateTest::hostileJournalRenamesNothing_data()
{
    QTest::addColumn<QByteArray>("journal");
    // What each journal tries to put where: the victim file, outside or inside the folder.
    const QByteArray part = "dp.spr.aB3dE0.part";
    QTest::newRow("target outside the folder") << QByteArray("dp.spr.aB3dE0.part\t../victim\r\n");
    // The marker stands for a folder that exists only while the test runs; the test puts the real
    // path in its place.
    QTest::newRow("absolute target") << QByteArray("dp.spr.aB3dE0.part\t%OUTSIDE%/victim\r\n");
    QTest::newRow("source outside the folder") << QByteArray("../victim\tdp.spr\r\n");
    QTest::newRow("absolute source") << QByteArray("%OUTSIDE%/victim\tdp.spr\r\n");
    // The path begins with a well-formed temporary name and then climbs out, so a check of the
    // beginning alone would accept it.
    QTest::newRow("source climbing out")
        << QByteArray("dp.spr.aB3dE0.part/../../victim\tdp.spr\r\n");
    // The temporary name has the right form and belongs to its target, but key.sir is not among
    // the files an update replaces.
    QTest::newRow("a file the update does not replace")
        << QByteArray("key.sir.aB3dE0.part\tkey.sir\r\n");
    // Both names are valid on their own; a download may only go to the target it is named after.
    QTest::newRow("another target's download") << QByteArray("news.spr.aB3dE0.part\tdp.spr\r\n");
    QTest::newRow("not a temporary name") << QByteArray("settings.ini\tdp.spr\r\n");
    // The six characters must be letters or digits, so the hyphen spoils the name.
    QTest::newRow("temporary name of the wrong form")
        << QByteArray("dp.spr.aB3-E0.part\tdp.spr\r\n");
    // One bad line voids the journal as a whole. Obeying the good line would leave the list half
    // replaced.
    QTest::newRow("a good line after a bad one") << "garbage\r\n" + part + "\tdp.spr\r\n";
    // Each line is valid by itself; only the repetition is wrong.
    QTest::newRow("one target twice") << part + "\tdp.spr\r\n" + part + "\tdp.spr\r\n";
    QTest::newRow("three fields") << part + "\tdp.spr\tx\r\n";
    // Starts with a valid line, so a reader that skips blank lines and has no size limit would
    // carry out the rename.
    QTest::newRow("too large") << part + "\tdp.spr\r\n" + QByteArray(8000, '\n');
    QTest::newRow("empty") << QByteArray();
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("binary") << QByteArray("\x00\xff\t\x01\r\n", 6);
}

// A journal is written whole by the install; anything else in it comes from outside and never
// moves a file: the old list stays, the victim stays, and the journal goes.
void PriceUpdateTest::hostileJournalRenamesNothing()
{
    QFETCH(QByteArray, journal);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // QFETCH made a copy of the row's value, so changing it here leaves the data table as it was.
    // Journals without the marker stay as they are.
    journal.replace("%OUTSIDE%", QFile::encodeName(outside.path()));
    // The victims: a file next to the folder, one outside, and the profile inside.
    const QString nextTo = QDir(m_folder->path()).absoluteFilePath(QStringLiteral("../victim"));
    // The name must be free, since the next line would overwrite a file and the guard after it
    // would delete it.
    QVERIFY(!QFile::exists(nextTo));
    test::writeBytes(nextTo, "beside");
    // Removes the file also when a failed check leaves the test early.
    const auto removeNextTo = qScopeGuard([&] { QFile::remove(nextTo); });
    test::writeBytes(outside.filePath(QStringLiteral("victim")), "outside");
    const QByteArray profile = test::readBytes(m_folder->filePath(QStringLiteral("key.sir")));
    // These three files exist and carry well-formed names, so a journal line that was obeyed would
    // really move something. Their contents differ from the installed files, which makes such a
    // move visible below.
    test::writeBytes(m_folder->filePath(QStringLiteral("dp.spr.aB3dE0.part")), "[Options]\r\n");
    test::writeBytes(m_folder->filePath(QStringLiteral("news.spr.aB3dE0.part")), "news");
    test::writeBytes(m_folder->filePath(QStringLiteral("key.sir.aB3dE0.part")), "[Works]\r\n");
    test::writeBytes(m_folder->filePath(QStringLiteral("update.jrn")), journal);

    // A bad journal is dropped without an error, so it cannot keep the program from starting.
    QCOMPARE(test::errorOf([&] { completeInterruptedUpdate(dataDir(), QStringLiteral("price")); }),
             QString());

    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_oldTable);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("dp.spr"))), kOldStamp.toLatin1());
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("news.spr"))), kOldNews);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("key.sir"))), profile);
    QCOMPARE(test::readBytes(nextTo), QByteArray("beside"));
    QCOMPARE(test::readBytes(outside.filePath(QStringLiteral("victim"))), QByteArray("outside"));
    // The journal goes even though nothing was done with it; otherwise the next start would meet
    // it again.
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("update.jrn"))));
    // The update's own leftovers go; a file of that form for anything else is not its own.
    QCOMPARE(partFiles(m_folder->path()), QStringList{QStringLiteral("key.sir.aB3dE0.part")});
}

void PriceUpdateTest::strayPartFilesAreRemoved()
{
    // Each name is a file the update replaces, then six letters or digits, then ".part".
    const QStringList stray{"price.dbf.Qw12Er.part", "price.arc.000000.part",
                            "news.spr.zzzzzz.part", "dp.spr.A1b2C3.part"};
    // Each name misses the form in one way: no random part, five characters instead of six, a file
    // the update does not replace, a name that merely begins like the price list, and something
    // after ".part".
    const QStringList kept{"price.dbf.part", "price.dbf.Qw12E.part", "other.txt.Qw12Er.part",
                           "pricereg.dbf.Qw12Er.part", "dp.spr.A1b2C3.part.bak"};
    for (const QString& name : stray + kept)
        test::writeBytes(m_folder->filePath(name), "partial");

    // There is no journal here, so leftovers are removed on that path as well.
    QCOMPARE(test::errorOf([&] { completeInterruptedUpdate(dataDir(), QStringLiteral("price")); }),
             QString());

    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("price.dbf"))), m_oldTable);
    QCOMPARE(test::readBytes(m_folder->filePath(QStringLiteral("dp.spr"))), kOldStamp.toLatin1());
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(m_folder->filePath(name)), qPrintable(name));
    for (const QString& name : stray)
        QVERIFY2(!QFile::exists(m_folder->filePath(name)), qPrintable(name));
}

std::unique_ptr<Program> PriceUpdateTest::start()
{
    // The program's messages at start go to the interceptor in force, so a test that expects one
    // while starting finds it in m_messages.
    return std::make_unique<Program>(dataDir(), *m_secrets);
}

void PriceUpdateTest::updateThroughDialog(TForm1& form)
{
    TForm4& question = *form.windows().transferDialog;
    // Has to be arranged before the button is pressed: click() at the end opens the modal dialog
    // and returns only once it is closed.
    test::whenDialogShows([&question](QWidget& shown) {
        // The addresses are compared as QWidget pointers to make sure that the dialog that
        // appeared is the one the form holds, not some other window.
        QCOMPARE(&shown, static_cast<QWidget*>(&question));
        QCOMPARE(question.Label1->text(), QStringLiteral("Обновить прайс-лист?"));
        QVERIFY(question.BitBtn1->isVisible());
        QVERIFY(!question.BitBtn4->isVisible() && !question.BitBtn3->isVisible());
        // The click runs the whole update and returns when it has ended, as the next line checks.
        // The dialog stays open after that and needs the second click to close.
        question.BitBtn1->click();
        QVERIFY(!question.isTransferRunning());
        question.BitBtn2->click();
    });
    form.BitBtn1->click();
}

// The program completes an install cut short before it opens the table: the catalogue and the
// version label show the new list.
void PriceUpdateTest::startCompletesAnInterruptedInstall()
{
    // One rename done: the table is already new, while stamp and news are still old.
    layOutInterruptedInstall(1);
    auto program = start();
    // Nothing is reported to the user, for neither the interruption nor its completion.
    QCOMPARE(m_messages, QStringList());
    verifyNewFilesInPlace();
    // Three rows and the new date together show that both the table and the stamp were read after
    // the recovery.
    QCOMPARE(program->form.DBGrid1->model()->rowCount(), 3);
    QCOMPARE(program->form.Label7->text(), QStringLiteral("21.12.26 10.30"));
}

void PriceUpdateTest::updateThroughTheWindows()
{
    test::HttpTestServer server;
    QVERIFY(publishOn(server));
    auto program = start();
    TForm1* form = &program->form;
    QCOMPARE(form->DBGrid1->model()->rowCount(), 2);
    // Only "Бумага А4" matches, hence one row. None of the new goods contains the word, so the
    // three rows expected after the update also prove that the filter was dropped.
    form->Edit1->setText(QStringLiteral("Бумага"));
    QCOMPARE(form->DBGrid1->model()->rowCount(), 1);
    TForm4& question = program->dialogs.transferDialog();
    int progressAfterUpdate = -1;
    connect(&question, &QDialog::finished, this, [&] { progressAfterUpdate = 0; });
    // Replaces the recorder from init(), so it collects the text itself.
    setMessageInterceptor([&](const ShownMessage& message) {
        m_messages << message.text;
        progressAfterUpdate = question.ProgressBar1->value();
        return QMessageBox::Ok;
    });

    updateThroughDialog(*form);

    QCOMPARE(m_messages, QStringList{QStringLiteral("Прайс-лист обновлен!")});
    QCOMPARE(progressAfterUpdate, 0); // the dialog reset its bar when it closed
    QCOMPARE(question.ProgressBar1->value(), 0);
    QVERIFY(!question.stat->isVisible());
    // isVisible() would be false for any child of a closed dialog. isVisibleTo() tells whether the
    // button itself was hidden.
    QVERIFY(!question.BitBtn1->isVisibleTo(&question));
    // The whole new list, though the search box still shows its text.
    QCOMPARE(form->DBGrid1->model()->rowCount(), 3);
    QCOMPARE(form->Edit1->text(), QStringLiteral("Бумага"));
    QCOMPARE(form->Label7->text(), QStringLiteral("21.12.26 10.30"));
    QCOMPARE(form->RichEdit1->toPlainText().trimmed(), kNewNewsText);
    QVERIFY(form->Timer1->isActive());
    QVERIFY(!form->StringGrid1->isEnabled());
    // The two waits need opposite states one after the other, which shows that the tab blinks and
    // is not just lit.
    QTRY_VERIFY_WITH_TIMEOUT(form->isNewsTabHighlighted(), 1500);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isNewsTabHighlighted(), 1500);

    // Any page change stops the blinking and refills the organisation field.
    form->lborg->setText(QStringLiteral("edited"));
    // The edited text is replaced by the name that init() stored under Org in key.sir.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    QVERIFY(!form->Timer1->isActive());
    QVERIFY(!form->isNewsTabHighlighted());
    QCOMPARE(form->lborg->text(), QStringLiteral("ООО \"Ромашка\""));
}

void PriceUpdateTest::failedUpdateThroughTheWindows_data()
{
    QTest::addColumn<QString>("fault"); // of the archive on the server
    QTest::addColumn<QStringList>("error");
    // The fault is handed to the server, which refuses the archive; the two small files arrive
    // before that.
    QTest::newRow("archive missing") << "404" << QStringList{"price.arc", "404 Not Found"};
    // A dBASE table all the same: once it replaced the list, the catalogue showed nothing.
    QTest::newRow("table without the price column") << "" << QStringList{"price.arc", "Price03"};
}

void PriceUpdateTest::failedUpdateThroughTheWindows()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, error);
    QMap<QString, QString> faults;
    // An empty fault means a healthy server and an archive that unpacks well but lacks the
    // profile's price column.
    if (fault.isEmpty()) {
        const QString table = m_web->filePath(QStringLiteral("other.dbf"));
        writeRepeatedTable(table, catalogueFieldsWithout({"Price03"}), 3);
        publish(QStringLiteral("price.arc"), zlibPackedFile(table));
    } else {
        faults[QStringLiteral("/files/orvendi/price.arc")] = fault;
    }
    test::HttpTestServer server;
    QVERIFY(publishOn(server, faults));
    auto program = start();
    TForm1* form = &program->form;
    // Both start with values that the checks below reject, so the test also fails if no message
    // was shown.
    int progressAtMessage = -1;
    bool workingShown = true;
    // The bar and the working label are read while the message is up, because the dialog resets
    // its bar when it closes.
    setMessageInterceptor([&](const ShownMessage& message) {
        m_messages << message.text;
        progressAtMessage = program->dialogs.transferDialog().ProgressBar1->value();
        workingShown = program->dialogs.transferDialog().stat->isVisible();
        return QMessageBox::Ok;
    });

    updateThroughDialog(*form);

    QCOMPARE(m_messages.size(), 1);
    for (const QString& part : error)
        QVERIFY2(m_messages.constFirst().contains(part), qPrintable(m_messages.constFirst()));
    // The bar has stopped half way: in both rows the update fails over the archive, before
    // anything is installed.
    QCOMPARE(progressAtMessage, 50);
    QVERIFY(!workingShown);
    verifyOldFilesInPlace();
    // After the failure the old table must be open again for the grid, not merely present on disk.
    QVERIFY(form->query().isOpen());
    QCOMPARE(form->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(form->Label7->text(), QStringLiteral("01.12.26 09.00"));
    // Blinking announces new news, and none were installed.
    QVERIFY(!form->Timer1->isActive());
}

void PriceUpdateTest::updateAfterStartWithoutTable()
{
    // Has to happen before start(), so that the program finds no table to open.
    QFile::remove(m_folder->filePath(QStringLiteral("price.dbf")));
    test::HttpTestServer server;
    QVERIFY(publishOn(server));
    auto program = start();
    TForm1* form = &program->form;
    // The catalogue and BitBtn2 are disabled without a table. BitBtn1 must keep working, as the
    // update started with it is the way out of this state.
    QVERIFY(!form->DBGrid1->isEnabled() && !form->BitBtn2->isEnabled());
    // Drops what the start itself reported, so that the comparison below sees the messages of the
    // update alone.
    m_messages.clear();

    updateThroughDialog(*form);

    QCOMPARE(m_messages, QStringList{QStringLiteral("Прайс-лист обновлен!")});
    // The controls come back in the running program, without a restart.
    QVERIFY(form->DBGrid1->isEnabled() && form->Edit1->isEnabled() &&
            form->CheckBox1->isEnabled() && form->BitBtn2->isEnabled());
    QCOMPARE(form->DBGrid1->model()->rowCount(), 3);
}

void PriceUpdateTest::exitCancelsRunningTransfer()
{
    test::HttpTestServer server;
    QVERIFY(publishOn(server, {{"/files/orvendi/price.arc", "slow 10"}}));
    auto program = start();
    TForm1* form = &program->form;
    TForm4& question = program->dialogs.transferDialog();
    bool answerDisabled = false;
    test::whenDialogShows([&](QWidget&) {
        // Set up before the click below, which does not return until the transfer has ended. The
        // timer fires inside the event loop that runs meanwhile.
        QTimer::singleShot(700, [&] {
            // Only noted here and checked after the dialog has closed: a QVERIFY in this lambda
            // would leave the lambda alone, and the exit button would stay unpressed.
            answerDisabled = !question.BitBtn1->isEnabled() && question.isTransferRunning();
            // A single click both cancels the transfer and closes the dialog; nothing else in the
            // test closes it.
            question.BitBtn2->click();
        });
        question.BitBtn1->click();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    form->BitBtn1->click();

    QVERIFY(answerDisabled);
    // The bound on the time catches an exit that waits for the slow archive instead of cancelling
    // it.
    QVERIFY(elapsed.elapsed() < 8000);
    QVERIFY(!question.isVisible());
    // A cancel by the user is no failure, so no message appears.
    QCOMPARE(m_messages, QStringList());
    verifyOldFilesInPlace();
    QCOMPARE(form->DBGrid1->model()->rowCount(), 2);
}

QTEST_MAIN(PriceUpdateTest)
#include "tst_price_update.moc"
