// The flows the question dialog runs, without a window: the price-list update against a real
// HTTP server on loopback, the order and request mails against a real SMTP server. The dialog
// and the main window are stood in for by one recorder that writes down every call in order.
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "config/ProtectedValue.h"
#include "net/CurlLibrary.h"
#include "net/DistributorMailFlow.h"
#include "net/OrderMailWindow.h"
#include "net/PriceListUpdateFlow.h"
#include "net/PriceListWindow.h"
#include "net/SmtpClient.h"
#include "net/TransferControl.h"
#include "net/TransferFlow.h"
#include "net/TransferPump.h"
#include "order/OrderDocument.h"
#include "platform/TextCodec.h"
#include "support/HttpTestServer.h"
#include "support/PriceTableWriter.h"
#include "support/SmtpTestServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kv;

namespace {

// The same address is typed out again inside kOrderByOtherMeans and in the 550 reply expected by
// distributorMail_data, so a change here has to be made there too.
const QString kOrderMailbox = QStringLiteral("orders@distributor.example");
const QString kSenderMailbox = QStringLiteral("client@distributor.example");
// Texts are kept as RecordingDialog writes them down, with the "message " that showMessage puts in
// front, so they compare directly with entries of `calls`.
const QString kUpdated = QStringLiteral("message Прайс-лист обновлен!");
const QString kOrderSent = QStringLiteral("message Заказ отправлен!");
const QString kOrderByOtherMeans =
    QStringLiteral("message Работа через ПРОКСИ! Для отправки заказа ВЫГРУЗИТЕ его и отправьте "
                   "на E-Mail: orders@distributor.example в теме письма ОБЯЗАТЕЛЬНО укажите "
                   "\"ZAKAZ от название_вашей_организации\"");
const QString kRequestByOtherMeans =
    QStringLiteral("message Работа через ПРОКСИ! Отправка заявки не поддерживается! Вы можете "
                   "сделать это через Web-форму на нашем сайте!");
// Lies in the order document's place before each mail row. An order has to replace it, while a
// request has to leave it byte for byte as it is.
const QByteArray kEarlierDocument = "<html>the order mailed before</html>\r\n";

// The question dialog and the main window as the flows see them. Every call is written down in
// order; a call to the window also notes what `observe` sees at that moment, so a test can tell
// what was on disk when the catalogue was closed or shown.
class RecordingDialog : public TransferProgress, public PriceListWindow, public OrderMailWindow
{
public:
    QStringList calls;
    // Returns an empty string unless a test sets it, so window calls are then recorded by their
    // bare names.
    std::function<QString()> observe = [] { return QString(); };
    // Runs inside showStatus, which lets a test act at a fixed point in the middle of a flow
    // without threads or timers.
    std::function<void()> onStatusShown = [] {};

    void setProgress(int percent) override { calls << QStringLiteral("progress %1").arg(percent); }
    void showStatus(const QString& text) override
    {
        // Written down before the hook runs, so the status is in the list even if the hook cancels
        // the transfer.
        calls << QStringLiteral("status ") + text;
        onStatusShown();
    }
    void hideStatus() override { calls << QStringLiteral("hideStatus"); }
    void showMessage(const QString& text) override { calls << QStringLiteral("message ") + text; }
    void showFailure(const QString& text) override { calls << QStringLiteral("failure ") + text; }

    void closeCatalogue() override { window(QStringLiteral("closeCatalogue")); }
    void reopenCatalogue() override { window(QStringLiteral("reopenCatalogue")); }
    void showNewPriceList() override { window(QStringLiteral("showNewPriceList")); }
    void showNews() override { window(QStringLiteral("showNews")); }
    void startNewsBlinking() override { window(QStringLiteral("startNewsBlinking")); }

    // One heading row and one line of goods, 2 packs at 30 making 60. The mail tests pass that
    // same "60" to sendOrder and look for "Скрепки" in the document, so these values have to
    // change together. Each row has six cells, matching the six columns and the six widths.
    ShownOrderGrid shownOrderGrid() const override
    {
        ShownOrderGrid shown;
        shown.cells = TextGrid(6, 0);
        shown.cells.appendRow({"Код", "Наименование", "Ед.", "Кол-во", "Цена", "Сумма"});
        shown.cells.appendRow({"2001", "Скрепки", "уп", "2", "30", "60"});
        shown.columnWidths = {60, 300, 40, 60, 70, 80};
        shown.rowHeight = 20;
        return shown;
    }
    AssortmentRequest assortmentRequest() const override
    {
        // Filled by position, so the nine values have to stay in the order in which
        // AssortmentRequest declares its fields.
        return {QStringLiteral("ООО \"Ромашка\""), QStringLiteral("buyer@romashka.example"),
                QStringLiteral("Орвенди"),         QStringLiteral("Дырокол"),
                QStringLiteral("Erich Krause"),    QStringLiteral("EK-40"),
                QStringLiteral("раз в месяц"),     QStringLiteral("20"),
                QStringLiteral("срочно")};
    }

private:
    // `observe` is evaluated during the call itself, so the entry holds the state of that moment,
    // for example "closeCatalogue [3 requests, old table]".
    void window(const QString& call) { calls << call + observe(); }
};

// How a flow ended, as one text a data row can name.
template <typename Flow> QString outcomeOf(Flow&& flow)
{
    // Handlers are tried from top to bottom, so the general Error stays last; placed earlier it
    // would also take those of the other types that derive from it. An exception of a type not
    // listed passes through and fails the test.
    try {
        return flow();
    } catch (const TransferCancelled&) {
        return QStringLiteral("cancelled");
    } catch (const SmtpFailure& failure) {
        // The two prefixes keep a server that never answered apart from a failure later in the
        // session. No row expects the second one: a refusal has to come back as
        // MailOutcome::RefusedByServer, so a flow that throws it instead fails its row.
        return failure.stage() == SmtpFailure::Stage::Connecting
                   ? QStringLiteral("server not reached: ") + failure.message()
                   : QStringLiteral("thrown while sending: ") + failure.message();
    } catch (const Error& error) {
        return QStringLiteral("error: ") + error.message();
    }
}

QString mailOutcomeText(MailOutcome outcome)
{
    // There is no default branch, so a compiler that checks enum switches can point out an outcome
    // added later and not named here.
    switch (outcome) {
    case MailOutcome::Sent:
        return QStringLiteral("sent");
    case MailOutcome::RefusedByServer:
        return QStringLiteral("refused");
    case MailOutcome::LeftToAlternativeSending:
        return QStringLiteral("alternative sending");
    }
    // Reached only with a value outside the three enumerators; the empty text matches no row's
    // outcome.
    return {};
}

// zlib as Python packs it: a tool we did not write.
QByteArray zlibPacked(const QByteArray& bytes)
{
    QProcess python;
    // Python reads and writes through the `buffer` objects, so the bytes pass without text
    // decoding or newline changes.
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral("-c"), QStringLiteral("import sys, zlib; sys.stdout.buffer.write("
                                                       "zlib.compress(sys.stdin.buffer.read()))")});
    python.write(bytes);
    // The script reads until end of input. Without closing the channel it would go on waiting and
    // the call below would run into its 60 second limit.
    python.closeWriteChannel();
    // Also false when the interpreter could not be started at all. qFatal ends the whole run,
    // since no row means anything without its tables.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qFatal("python failed: %s", python.readAllStandardError().constData());
    return python.readAllStandardOutput();
}

QByteArray priceTable(const QJsonArray& goods)
{
    // The directory is deleted when the function returns; the table's bytes are read into the
    // result before that happens.
    QTemporaryDir tables;
    const QString path = tables.filePath(QStringLiteral("price.dbf"));
    if (!test::writePriceTable(path, goods))
        qFatal("python3-dbf wrote no price table");
    return test::readBytes(path);
}

// What the mail flow finds at the address in SmtpServer. For Unreachable the test server runs all
// the same, but the setting names a port where nobody listens.
enum class SmtpPeer
{
    Accepting,
    RefusingTheOrderMailbox,
    Unreachable
};

} // namespace

// Makes the enum known to Qt's metatype system, which addColumn and QFETCH rely on. It stands
// outside the unnamed namespace because the macro specialises a Qt template and belongs at global
// scope.
Q_DECLARE_METATYPE(SmtpPeer)

class TransferFlowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs initTestCase once before the first test and init before every data row. The
    // tables, slow to make because they need Python, are therefore shared, while the folder, the
    // secrets and the dialog are new for each row.
    void initTestCase();
    void init();

    void priceListUpdate_data();
    void priceListUpdate();
    void distributorMail_data();
    void distributorMail();
    void withoutLibcurl_data();
    void withoutLibcurl();

private:
    // Ends in a slash, unlike the path QTemporaryDir gives, and is the form handed to the sessions
    // and the settings functions here.
    QString dataDir() const { return m_folder->path() + QLatin1Char('/'); }
    QString path(const QString& name) const { return m_folder->filePath(name); }
    // Writes one key into the installation file of this row's folder. A key that a test does not
    // set stays absent, which is how the row without an update server gets its case.
    void setInstallation(const char* key, const QString& value)
    {
        ini::writeValue(installationFilePath(dataDir()), QStringLiteral("Installation"),
                        QString::fromLatin1(key), value);
    }

    QByteArray m_oldTable;
    QByteArray m_newTable;
    // m_newTable packed, so an installed price.dbf can be compared byte for byte with m_newTable.
    QByteArray m_newArchive;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SecretProtector> m_secrets;
    TransferControl m_control;
    std::unique_ptr<RecordingDialog> m_dialog;
};

void TransferFlowsTest::initTestCase()
{
    // Holds for the whole process: default-constructed QLocale objects format the Russian way from
    // here on, whatever the machine is set to.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The old table has goods 1001, the new one 2001 and 2002, so the two files can't have equal
    // bytes and a comparison tells which one is on disk.
    m_oldTable = priceTable({QJsonObject{{"TovarSCod", "1001"}, {"Price03", 150.5}}});
    m_newTable = priceTable({QJsonObject{{"TovarSCod", "2001"}, {"Price03", 30}},
                             QJsonObject{{"TovarSCod", "2002"}, {"Price03", 310}}});
    m_newArchive = zlibPacked(m_newTable);
}

void TransferFlowsTest::init()
{
    // Replacing the object deletes the previous row's directory with its settings, stamp and
    // document. It comes first because path(), used for the key file below, reads m_folder.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_secrets = std::make_unique<SecretProtector>(makeFileKeyStore(path("secret.key")));
    // The control is the one object that is kept from row to row. Without the reset, the cancel of
    // one row would still be in force in the next.
    m_control.reset();
    m_dialog = std::make_unique<RecordingDialog>();
}

void TransferFlowsTest::priceListUpdate_data()
{
    QTest::addColumn<QByteArray>("settings"); // settings.ini; %PORT% is the web server's port
    QTest::addColumn<bool>("updateServerNamed");
    QTest::addColumn<QString>("faultPath"); // answered "fault" by the web server
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("stampReadOnly");
    QTest::addColumn<bool>("cancelOnceWorking");
    QTest::addColumn<QStringList>("calls");
    // Compared as a beginning only, so a row can leave out the part of a message that differs from
    // run to run or depends on the cause.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("newTableInPlace");

    const QString working = QStringLiteral("status Работаю...");
    const QStringList started{QStringLiteral("progress 50"), working};
    // Three requests already at closeCatalogue means that all downloads are finished before the
    // catalogue is closed, and the count staying at 3 means nothing is fetched afterwards. The
    // table changes from old to new between closeCatalogue and showNewPriceList, so it is replaced
    // only while the catalogue is closed.
    const QStringList succeeded =
        started + QStringList{QStringLiteral("closeCatalogue [3 requests, old table]"),
                              QStringLiteral("hideStatus"),
                              QStringLiteral("showNewPriceList [3 requests, new table]"),
                              QStringLiteral("progress 100"),
                              QStringLiteral("showNews [3 requests, new table]"),
                              kUpdated,
                              QStringLiteral("startNewsBlinking [3 requests, new table]")};
    // A download that fails or is cancelled takes the status down and never touches the catalogue:
    // neither closeCatalogue nor reopenCatalogue is in the list.
    const QStringList stopped = started + QStringList{QStringLiteral("hideStatus")};

    QTest::newRow("updated") << QByteArray() << true << QString() << QString() << false << false
                             << succeeded << "done" << true;
    // The web server stands in for the proxy; the update server's name leads nowhere else.
    QTest::newRow("updated through the proxy")
        << QByteArray("FlagPr=1\r\nHostH=127.0.0.1\r\nPortH=%PORT%\r\n") << true << QString()
        << QString() << false << false << succeeded << "done" << true;
    // The empty list of calls shows that the missing setting is reported before the first progress
    // step.
    QTest::newRow("no update server named")
        << QByteArray() << false << QString() << QString() << false << false << QStringList()
        << QStringLiteral("error: В настройках установки (kvaltor.ini) не указан сервер "
                          "обновлений UpdateServer.")
        << false;
    // "31x" has to be refused as a whole, not read as 31. As above, the error comes before any
    // call to the dialog.
    QTest::newRow("proxy port not a number")
        << QByteArray("FlagPr=1\r\nHostH=127.0.0.1\r\nPortH=31x\r\n") << true << QString()
        << QString() << false << false << QStringList()
        << QStringLiteral("error: Порт прокси-сервера в настройках задан неверно: «31x» не "
                          "является целым числом")
        << false;
    QTest::newRow("archive not found")
        << QByteArray() << true << QStringLiteral("/files/orvendi/price.arc")
        << QStringLiteral("404") << false << false << stopped
        << QStringLiteral("error: Не удалось загрузить price.arc") << false;
    QTest::newRow("proxy demands credentials")
        << QByteArray("FlagPr=1\r\nHostH=127.0.0.1\r\nPortH=%PORT%\r\n") << true
        << QStringLiteral("/files/orvendi/news.spr") << QStringLiteral("407") << false << false
        << stopped
        << QStringLiteral("error: Не удалось загрузить news.spr: Прокси-сервер 127.0.0.1:")
        << false;
    QTest::newRow("connection lost in the news")
        << QByteArray() << true << QStringLiteral("/files/orvendi/news.spr")
        << QStringLiteral("drop") << false << false << stopped
        << QStringLiteral("error: Не удалось загрузить news.spr") << false;
    // All three files arrive, but the read-only stamp can't be replaced. The catalogue is closed
    // by then, so the flow has to open it again, and the table seen at that moment is still the
    // old one. %1 becomes the stamp's path in the test.
    QTest::newRow("install refused")
        << QByteArray() << true << QString() << QString() << true << false
        << started + QStringList{QStringLiteral("closeCatalogue [3 requests, old table]"),
                                 QStringLiteral("reopenCatalogue [3 requests, old table]"),
                                 QStringLiteral("hideStatus")}
        << QStringLiteral("error: Прайс-лист не установлен: файл %1 нельзя заменить") << false;
    // The cancel comes from inside showStatus, so it needs no timing. hideStatus is still
    // expected, so the flow has to tidy up before the cancellation reaches outcomeOf.
    QTest::newRow("cancelled") << QByteArray() << true << QStringLiteral("/files/orvendi/news.spr")
                               << QStringLiteral("slow") << false << true << stopped << "cancelled"
                               << false;
}

void TransferFlowsTest::priceListUpdate()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, updateServerNamed);
    QFETCH(QString, faultPath);
    QFETCH(QString, fault);
    QFETCH(bool, stampReadOnly);
    QFETCH(bool, cancelOnceWorking);
    QFETCH(QStringList, calls);
    QFETCH(QString, outcome);
    QFETCH(bool, newTableInPlace);

    const QString stamp = path(QString::fromLatin1(kStampFile));
    // The state left by an earlier update: a table, its stamp and its news, all different from
    // what the web server publishes below.
    test::writeBytes(path("price.dbf"), m_oldTable);
    test::writeBytes(stamp, "[Options]\r\ndate=01.12.26\r\ntime=09.00\r\n");
    test::writeBytes(path("news.spr"), "Old news\r\n");
    if (stampReadOnly)
        QVERIFY(QFile::setPermissions(stamp, QFile::ReadOwner));

    QTemporaryDir web;
    // Has to agree with the paths in the faultPath column and with the request line checked at the
    // end.
    const QString published = web.filePath(QStringLiteral("files/orvendi/"));
    QVERIFY(QDir().mkpath(published));
    test::writeBytes(published + "news.spr", "{\\rtf1\\ansi New goods\\par}");
    test::writeBytes(published + "dp.spr", "[Options]\r\ndate=21.12.26\r\ntime=10.30\r\n");
    test::writeBytes(published + "price.arc", m_newArchive);
    QMap<QString, QString> faults;
    if (!faultPath.isEmpty())
        faults.insert(faultPath, fault);
    // Started before the settings are written, because the port it gets goes into PortH or into
    // UpdateServer.
    test::HttpTestServer server;
    QVERIFY2(server.start(web.path(), faults), qPrintable(server.errorString()));

    const bool throughProxy = settings.contains("FlagPr=1");
    // With empty settings no settings.ini is made at all, so those rows also cover a folder
    // without that file.
    if (!settings.isEmpty())
        test::writeBytes(path("settings.ini"),
                         "[OptionsConnect]\r\n" +
                             settings.replace("%PORT%", QByteArray::number(server.port())));
    // Names under .invalid are reserved never to resolve. The proxy row can therefore succeed only
    // if the flow hands the name to the proxy and does not look it up itself.
    if (updateServerNamed)
        setInstallation("UpdateServer", throughProxy ? QStringLiteral("distributor.invalid")
                                                     : server.hostAndPort());
    // "old" stands for anything but the exact new bytes, so a missing or half-written table counts
    // as old too. The lambda refers to the local server, so the dialog must get no window calls
    // after this function returns; init makes a new dialog for the next row.
    m_dialog->observe = [&] {
        return QStringLiteral(" [%1 requests, %2 table]")
            .arg(server.requests().size())
            .arg(test::readBytes(path("price.dbf")) == m_newTable ? "new" : "old");
    };
    if (cancelOnceWorking)
        m_dialog->onStatusShown = [this] { m_control.cancel(); };

    const TransferSession session{dataDir(), *m_secrets, m_control, *m_dialog};
    // "done" is returned only when updatePriceList comes back without throwing.
    const QString ended = outcomeOf([&] {
        updatePriceList(session, QStringLiteral("price"), QStringLiteral("Price03"), *m_dialog);
        return QStringLiteral("done");
    });

    QCOMPARE(m_dialog->calls, calls);
    // QString::arg prints a warning when there is no marker to fill, so only a text with %1 goes
    // through it. The path is put in with native separators, as the message shows it.
    const QString expected = outcome.contains(QLatin1String("%1"))
                                 ? outcome.arg(QDir::toNativeSeparators(stamp))
                                 : outcome;
    QVERIFY2(ended.startsWith(expected), qPrintable(ended));
    QCOMPARE(test::readBytes(path("price.dbf")) == m_newTable, newTableInPlace);
    // A client sends the full URL in its request line only to a proxy; a server asked directly
    // gets just the path. This proves that the setting was used and not merely that the update
    // worked.
    if (throughProxy && newTableInPlace)
        QVERIFY(server.requests().first().line.startsWith(
            QLatin1String("GET http://distributor.invalid/files/orvendi/")));
}

void TransferFlowsTest::distributorMail_data()
{
    QTest::addColumn<bool>("order");       // else the assortment request
    QTest::addColumn<QString>("flagAlt1"); // null: settings.ini without the key
    QTest::addColumn<SmtpPeer>("peer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("subjectReceived"); // empty: nothing received

    // Serves the mailed request as well: both flows end with the same message about the order.
    const QStringList sent{QStringLiteral("progress 50"), QStringLiteral("progress 100"),
                           kOrderSent};
    // The order shows its message first and then sets progress back to 0; the request below does
    // it the other way round. The lists are compared in order, so the difference counts.
    const QStringList otherMeans{QStringLiteral("progress 50"), kOrderByOtherMeans,
                                 QStringLiteral("progress 0")};
    const QStringList requestRefused{QStringLiteral("progress 50"), QStringLiteral("progress 0"),
                                     kRequestByOtherMeans};
    // Told as the failure of that mail, the server's reply as it came.
    const QString recipientRejected =
        QStringLiteral("\n550 5.1.1 <orders@distributor.example>: Recipient address rejected");
    const QStringList orderRefusedByServer{QStringLiteral("progress 50"),
                                           QStringLiteral("failure Заказ не отправлен.") +
                                               recipientRejected};
    const QStringList requestRefusedByServer{QStringLiteral("progress 50"),
                                             QStringLiteral("failure Заявка не отправлена.") +
                                                 recipientRejected};
    // Filled in two steps. A row's arg() replaces the lowest marker, %1, with for example "Заказ
    // не отправлен." and leaves %2, which the test replaces once it has picked the address.
    const QString notReachedText =
        QStringLiteral("server not reached: %1\nНет связи с сервером %2: подключение не "
                       "установлено.");
    // The flow records no failure here and leaves progress at 50: this case reaches the caller as
    // an exception, unlike a refused recipient.
    const QStringList notReached{QStringLiteral("progress 50")};
    const SmtpPeer accepting = SmtpPeer::Accepting;

    // Without the key an order is mailed, just as with "0".
    QTest::newRow("order, key missing: mailed") << true << QString() << accepting << sent << "sent"
                                                << "ZAKAZ";
    QTest::newRow("order, 0: mailed") << true << "0" << accepting << sent << "sent"
                                      << "ZAKAZ";
    QTest::newRow("order, 1: alternative sending")
        << true << "1" << accepting << otherMeans << "alternative sending" << QString();
    QTest::newRow("order refused by the server") << true << "0" << SmtpPeer::RefusingTheOrderMailbox
                                                 << orderRefusedByServer << "refused" << QString();
    QTest::newRow("order, server not reached")
        << true << "0" << SmtpPeer::Unreachable << notReached
        << notReachedText.arg(QStringLiteral("Заказ не отправлен.")) << QString();
    // The opposite default to the order's: without the key a request is turned down, just as with
    // "1", and only an explicit "0" lets it be mailed.
    QTest::newRow("request, key missing: refused")
        << false << QString() << accepting << requestRefused << "alternative sending" << QString();
    QTest::newRow("request, 1: refused")
        << false << "1" << accepting << requestRefused << "alternative sending" << QString();
    QTest::newRow("request, 0: mailed") << false << "0" << accepting << sent << "sent"
                                        << "ZAYAVKA ASSORTIMENTA";
    QTest::newRow("request refused by the server")
        << false << "0" << SmtpPeer::RefusingTheOrderMailbox << requestRefusedByServer << "refused"
        << QString();
    QTest::newRow("request, server not reached")
        << false << "0" << SmtpPeer::Unreachable << notReached
        << notReachedText.arg(QStringLiteral("Заявка не отправлена.")) << QString();
}

void TransferFlowsTest::distributorMail()
{
    QFETCH(bool, order);
    QFETCH(QString, flagAlt1);
    QFETCH(SmtpPeer, peer);
    QFETCH(QStringList, calls);
    QFETCH(QString, outcome);
    QFETCH(QString, subjectReceived);

    test::SmtpServerOptions options;
    if (peer == SmtpPeer::RefusingTheOrderMailbox)
        options.rejectRecipients = QStringList{kOrderMailbox};
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    // Picked while the test server already holds its own port, so that the two addresses differ.
    const QString unreachable = QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort());
    setInstallation("SmtpServer",
                    peer == SmtpPeer::Unreachable ? unreachable : server.hostAndPort());
    setInstallation("OrderMailbox", kOrderMailbox);
    setInstallation("SenderMailbox", kSenderMailbox);
    // Another key, so the file is there whether FlagAlt1 is or not.
    writeSetting(dataDir(), QStringLiteral("OptionsWork"), QStringLiteral("minusdate"),
                 QStringLiteral("90"));
    // Null and not merely empty is what means "leave the key out", because a missing key has its
    // own rows.
    if (!flagAlt1.isNull())
        writeSetting(dataDir(), QStringLiteral("OptionsConnect"), QStringLiteral("FlagAlt1"),
                     flagAlt1);
    const QString document = path(QString::fromLatin1(kOrderDocumentFile));
    test::writeBytes(document, kEarlierDocument);

    CustomerProfile profile;
    profile.org = QStringLiteral("ООО \"Ромашка\"");
    profile.region = QStringLiteral("Орвенди");
    profile.email = QStringLiteral("buyer@romashka.example");
    const TransferSession session{dataDir(), *m_secrets, m_control, *m_dialog};
    const QString ended = outcomeOf([&] {
        // Both flows run against the same folder, profile and dialog, so the rows differ only in
        // the settings and the server's behaviour.
        return mailOutcomeText(order ? sendOrder(session, profile, QStringLiteral("60"), *m_dialog)
                                     : sendAssortmentRequest(session, profile, *m_dialog));
    });

    QCOMPARE(m_dialog->calls, calls);
    // Replaces %2 in a copy. An outcome without the marker stays as it is, so all rows can take
    // this one path.
    QCOMPARE(ended, QString(outcome).replace(QLatin1String("%2"), unreachable));
    const QList<test::ReceivedMail> received = server.received();
    // For the rows that are turned down, refused or not connected this checks that the server took
    // no mail at all.
    QCOMPARE(received.size(), subjectReceived.isEmpty() ? 0 : 1);
    if (!subjectReceived.isEmpty()) {
        // The line end is part of the search, so a longer subject that merely begins with "ZAKAZ"
        // does not match.
        QVERIFY(received.first().raw.contains("Subject: " + subjectReceived.toLatin1() + "\r\n"));
        // Checks the recipients given in the SMTP dialogue, which decide the delivery, not the To
        // header in the text.
        QCOMPARE(received.first().rcptTos, QStringList{kOrderMailbox});
    }
    // The order writes its document whatever happens next; the request sends the one there.
    const QByteArray written = test::readBytes(document);
    if (order)
        QVERIFY(decodeText(written).contains(QStringLiteral("Скрепки")));
    else
        QCOMPARE(written, kEarlierDocument);
}

// A machine without libcurl, or with one that lacks a function the program calls: the update and
// the mails end with one Russian message before anything is fetched, sent or replaced.
void TransferFlowsTest::withoutLibcurl_data()
{
    QTest::addColumn<bool>("order"); // else the price-list update
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("outcome");

    const QString unavailable = QStringLiteral(": обновление прайс-листа и отправка почты "
                                               "недоступны. Установите пакет libcurl4.");
    // A path that does not exist, so loading fails even on a machine that has libcurl installed.
    const QString missing = QStringLiteral("/nonexistent/libcurl.so.4");
    const QString missingText =
        QStringLiteral("error: Не удалось загрузить библиотеку libcurl (%1)").arg(missing) +
        unavailable;
    // zlib: a real library, loaded by the suite anyway, with none of curl's functions.
    const QString zlib = QStringLiteral("libz.so.1");
    // None of curl's functions is in zlib, yet the message names just curl_global_init. The whole
    // text is compared, so a change in which function is reported shows up here.
    const QString zlibText = QStringLiteral("error: Библиотека libcurl (%1) не подходит, в ней нет "
                                            "функции curl_global_init")
                                 .arg(zlib) +
                             unavailable;
    QTest::newRow("update, library missing") << false << missing << missingText;
    QTest::newRow("update, functions missing") << false << zlib << zlibText;
    QTest::newRow("order, library missing") << true << missing << missingText;
    QTest::newRow("order, functions missing") << true << zlib << zlibText;
}

void TransferFlowsTest::withoutLibcurl()
{
    QFETCH(bool, order);
    QFETCH(QString, library);
    QFETCH(QString, outcome);

    test::writeBytes(path("price.dbf"), m_oldTable);
    test::writeBytes(path("news.spr"), "Old news\r\n");
    // Nobody listens on this port. An update that tried to connect before looking at the library
    // would end with a different error.
    setInstallation("UpdateServer", QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort()));
    // A working server that would accept the mail, so finding nothing received means the flow
    // never sent it.
    test::SmtpTestServer server;
    QVERIFY2(server.start({}), qPrintable(server.errorString()));
    setInstallation("SmtpServer", server.hostAndPort());
    setInstallation("OrderMailbox", kOrderMailbox);
    setInstallation("SenderMailbox", kSenderMailbox);
    // With "0" the order goes the way of mailing; with "1" it would end in alternative sending and
    // never need the library.
    writeSetting(dataDir(), QStringLiteral("OptionsConnect"), QStringLiteral("FlagAlt1"),
                 QStringLiteral("0"));

    // The suite's other tests have loaded the real libcurl before: the change forgets it.
    setCurlLibraryFileForTests(library);
    // The guard runs on every way out, including the early return of a failed QCOMPARE, so this
    // row's library file does not stay set for later tests.
    const auto realLibraryBack = qScopeGuard([] { setCurlLibraryFileForTests({}); });
    const TransferSession session{dataDir(), *m_secrets, m_control, *m_dialog};
    const QString ended = outcomeOf([&] {
        if (order)
            return mailOutcomeText(
                sendOrder(session, CustomerProfile{}, QStringLiteral("60"), *m_dialog));
        updatePriceList(session, QStringLiteral("price"), QStringLiteral("Price03"), *m_dialog);
        return QStringLiteral("done");
    });

    // Compared in full, unlike the price-list outcomes, since nothing in these messages varies
    // between runs.
    QCOMPARE(ended, outcome);
    // The mail's document is written before the mail goes; nothing went out, nothing changed.
    QCOMPARE(m_dialog->calls, order ? QStringList{QStringLiteral("progress 50")} : QStringList());
    QVERIFY(server.received().isEmpty());
    // Together with the news check below this shows that the update stopped before replacing
    // either file in the folder.
    QCOMPARE(test::readBytes(path("price.dbf")), m_oldTable);
    QCOMPARE(test::readBytes(path("news.spr")), QByteArray("Old news\r\n"));
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TransferFlowsTest)
#include "tst_transfer_flows.moc"
