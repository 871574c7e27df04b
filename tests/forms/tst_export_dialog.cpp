// The export dialog: its controls, the target preselected from settings.ini, the Excel export
// end to end (the workbook read back by the standard library's zip and XML readers), what the
// message says when the desktop cannot open the workbook, the failure paths, and the main
// window's button that opens it. The user's documents folder is a throwaway HOME in Qt's test
// mode. The desktop's opener is the desktop's own program, xdg-open: a stand-in of that name on
// PATH takes its place, answering as told, so no test opens anything on the desktop.

#include "config/ProtectedValue.h"
#include "forms/ExportDialog.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/SharedState.h"
#include "forms/support/Captions.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ModalAnswer.h"
#include "order/CalcOrderExport.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "order/XlsxWriterLibrary.h"
#include "platform/LocaleFormat.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kv;

namespace {

// Ends in a blank because the short date is joined straight on. It is also used alone as a prefix
// where a test doesn't check the exact time.
const QString kCompleted = QStringLiteral("Выгрузка завершена ");
const QString kFailed = QStringLiteral("Выгрузка завершена аварийно!. Сообщите разработчику!");

// Two order lines below the header row that emptyOrderGrid() supplies, so the grid has three rows.
// The sums 3 and 10 agree with the total "13" the tests use. "0012" would lose its zeros if it
// were stored as a number, and & < > need escaping in the workbook's XML.
TextGrid sampleOrder()
{
    TextGrid grid = emptyOrderGrid();
    grid.appendRow({"0012", "Молоко «Домик» 3,2%", "шт.", "2", "1,5", "3"});
    grid.appendRow({"4601", "Соль & перец <экстра>", "кг", "1", "10", "10"});
    return grid;
}

// The texts of the first sheet's cells and the sheet names, as the standard library reads them.
struct Workbook
{
    QStringList sheetNames;
    // Keyed by cell address, such as "A2". Texts are taken from the first sheet alone, while
    // sheetNames covers each sheet.
    QHash<QString, QString> texts;
};

// Runs the Python reader on the workbook and turns its JSON into a Workbook. On failure it returns
// an empty one, so the caller's comparisons of names, sizes or texts fail there with a readable
// difference.
Workbook readWorkbook(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_SOURCE_DIR "/tests/tools/read_xlsx.py"), path});
    // waitForFinished() is false both when the reader couldn't be started and when it runs past 60
    // seconds.
    if (!reader.waitForFinished(60'000) || reader.exitCode() != 0)
        return {};
    Workbook workbook;
    const QJsonArray sheets = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                  .object()
                                  .value(QLatin1String("sheets"))
                                  .toArray();
    for (const QJsonValue& sheet : sheets)
        workbook.sheetNames.append(sheet.toObject().value(QLatin1String("name")).toString());
    if (!sheets.isEmpty()) {
        // Each cell arrives as a pair of address and text. toArray() returns by value, so the
        // array being looped over lives until the loop ends.
        for (const QJsonValue& cell :
             sheets.first().toObject().value(QLatin1String("cells")).toArray())
            workbook.texts.insert(cell.toArray().at(0).toString(), cell.toArray().at(1).toString());
    }
    return workbook;
}

} // namespace

// How the stand-in for xdg-open answers: its exit code for a file and for a folder, and how long
// it takes.
struct Opener
{
    int fileExit = 0;
    int folderExit = 0;
    // A string because it goes into the shell script as it stands, as the argument of sleep, which
    // allows fractions such as "1.1".
    QString seconds = QStringLiteral("0");
};
// Lets an Opener be a column of a test data table, read back with QFETCH.
Q_DECLARE_METATYPE(Opener)

class ExportDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void controls();
    void preselection_data();
    void preselection();
    void choiceIsNotSaved();
    void excelExportEndToEnd();
    void excelMessageWhenTheDesktopCannotOpen_data();
    void excelMessageWhenTheDesktopCannotOpen();
    void excelExportFailsOnUnwritableDocuments();
    void calcFailureReachesDefaultHandler();
    void calcUnavailableLeavesExcel_data();
    void calcUnavailableLeavesExcel();
    void excelUnavailableLeavesCalc();
    void mainWindowButtonOpensTheDialog();

private:
    // The slash at the end is needed: callers append file names directly.
    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")) + QLatin1Char('/'); }
    QString exportFolder() const
    {
        // Spelled out from the HOME that init() sets, not asked of the program, so a workbook
        // saved anywhere else makes the tests fail.
        return m_dir->filePath(QStringLiteral("home/Documents/Kvaltor"));
    }
    QString binDir() const { return m_dir->filePath(QStringLiteral("bin")); }
    void writeSettings(const QByteArray& lines);
    void installOpener(const Opener& opener);
    QStringList opened() const;
    QStringList exportedFiles() const;
    void verifyCompletionMessage(const QDateTime& earliest, const QDateTime& latest,
                                 const QString& rest) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_home;
    // One test object serves all the test functions, so whatever a test leaves here would reach
    // the next one if init() didn't assign a fresh state.
    SharedState m_state;
    // The dialog is handed a plain pointer to this model, so the model has to outlive it.
    std::unique_ptr<TextGridModel> m_order;
    std::unique_ptr<TFormExport> m_dialog;
    QStringList m_messages;
    QByteArray m_path;
};

void ExportDialogTest::initTestCase()
{
    // Fixes the default locale for the whole run, so that the machine's own language settings
    // don't decide how dates and numbers look.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // HOME and PATH are kept before init() first changes them. cleanup() puts these values back
    // after every test.
    m_home = qgetenv("HOME");
    m_path = qgetenv("PATH");
    // In test mode Qt doesn't read the desktop's user-dirs.dirs, so the documents folder is simply
    // Documents under HOME, which exportFolder() counts on.
    QStandardPaths::setTestModeEnabled(true);
}

// Runs before each test function and each data row, so each row starts with an empty data folder,
// no settings.ini, no exports and a dialog that hasn't been shown. A QVERIFY that fails here keeps
// the test itself from running.
void ExportDialogTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(dataDir()));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("home"))));
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    m_state = {};
    m_state.dataDir = dataDir();
    m_state.orderTotal = QStringLiteral("13");
    m_state.profile.org = QStringLiteral("ООО \"Ромашка\"");
    m_order = std::make_unique<TextGridModel>(sampleOrder());
    m_dialog = std::make_unique<TFormExport>(m_state);
    m_dialog->setOrderGrid(m_order.get());
    m_dialog->setCalcModuleFolder(QStringLiteral(KVALTOR_CALC_MODULE_DIR));
    m_messages.clear();
    test::recordMessages(m_messages);
    QVERIFY(QDir().mkpath(binDir()));
    qputenv("PATH", QFile::encodeName(binDir()) + ':' + m_path);
    // By default both files and folders open at once with exit code 0. Tests that need another
    // answer install the script again over this one.
    installOpener({});
}

void ExportDialogTest::cleanup()
{
    // The dialog goes before the order model it points to. The temporary folder goes last, once
    // HOME and PATH no longer lead into it.
    m_dialog.reset();
    m_order.reset();
    setMessageInterceptor({});
    qputenv("HOME", m_home);
    qputenv("PATH", m_path);
    m_dir.reset();
}

void ExportDialogTest::cleanupTestCase()
{
    QStandardPaths::setTestModeEnabled(false);
}

// Puts the section line in front, so callers pass only the key lines, each with its own CRLF.
void ExportDialogTest::writeSettings(const QByteArray& lines)
{
    test::writeBytes(dataDir() + QStringLiteral("settings.ini"), "[OptionsWork]\r\n" + lines);
}

// The stand-in notes what it was asked to open, one path a line.
void ExportDialogTest::installOpener(const Opener& opener)
{
    const QString script = binDir() + QStringLiteral("/xdg-open");
    // The first arg() call fills %1 and %2 together, and the next two fill the lowest marker left:
    // %3 gets the folder's code and %4 the file's. The path is noted before the sleep, so opened()
    // sees it even while the script is still running, and appending keeps the order of the
    // requests.
    test::writeBytes(script, QStringLiteral("#!/bin/sh\n"
                                            "printf '%s\\n' \"$1\" >> '%1'\n"
                                            "/bin/sleep %2\n"
                                            "if [ -d \"$1\" ]; then exit %3; fi\n"
                                            "exit %4\n")
                                 .arg(m_dir->filePath(QStringLiteral("opened.txt")), opener.seconds)
                                 .arg(opener.folderExit)
                                 .arg(opener.fileExit)
                                 .toUtf8());
    // Without the execute bit the script couldn't be started as a program. A failure marks the
    // test as failed but returns from this helper alone.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList ExportDialogTest::opened() const
{
    // Each path ends in a newline, so the split leaves an empty piece at the end, which is
    // dropped. Thus no request gives an empty list.
    return QString::fromUtf8(test::readBytes(m_dir->filePath(QStringLiteral("opened.txt"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ExportDialogTest::exportedFiles() const
{
    // Hidden files are listed too, so a temporary file left under a dotted name would spoil the
    // callers' count of one. A folder that doesn't exist gives an empty list.
    return QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// "Выгрузка завершена " + short date + " в " + long time, taken between the two moments, and
// then the rest.
void ExportDialogTest::verifyCompletionMessage(const QDateTime& earliest, const QDateTime& latest,
                                               const QString& rest) const
{
    // Exactly one message: a second one, such as a separate notice about the opener, would be a
    // failure.
    QCOMPARE(m_messages.size(), 1);
    QStringList possible;
    // Builds the message for each whole second in the span and accepts any of them. The start is
    // cut to its full second: from 12:00:00.400 to 12:00:02.100 the steps are :00, :01 and :02.
    // Without the cut they would be 00.400 and 01.400, and a message stamped :02 would be refused.
    for (QDateTime at = earliest.addMSecs(-earliest.time().msec()); at <= latest;
         at = at.addSecs(1))
        possible.append(kCompleted + formatShortDate(at.date()) + QStringLiteral(" в ") +
                        formatLongTime(at.time()) + rest);
    QVERIFY2(possible.contains(m_messages.first()), qPrintable(m_messages.first()));
}

void ExportDialogTest::controls()
{
    TFormExport& dialog = *m_dialog;
    // Before it is first shown the dialog has its designed state.
    QVERIFY(dialog.rbCalc->isChecked());
    QVERIFY(!dialog.rbExcel->isChecked());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.size(), QSize(314, 239));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Выгрузка..."));
    // The title bar offers no close, minimize or maximize button, so the test closes the dialog
    // with BitBtn2 at the end.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(dialog.isModal());

    QCOMPARE(dialog.PageControl1->objectName(), QStringLiteral("PageControl1"));
    QCOMPARE(dialog.PageControl1->geometry(), QRect(0, 0, 314, 239));
    QCOMPARE(dialog.PageControl1->count(), 1);
    QCOMPARE(dialog.PageControl1->tabText(0), QStringLiteral("Выгрузка заказа"));
    QCOMPARE(dialog.PageControl1->widget(0), dialog.TabSheet1);

    QCOMPARE(dialog.Label1->text(), QStringLiteral("Выгрузить ваш заказ?"));
    QCOMPARE(dialog.Label1->pos(), QPoint(53, 16));
    QCOMPARE(dialog.Label1->font().pixelSize(), 16);
    QVERIFY(dialog.Label1->font().bold());
    QCOMPARE(dialog.pbExport->geometry(), QRect(8, 48, 281, 25));
    QCOMPARE(dialog.RadioGroup1->geometry(), QRect(13, 80, 273, 41));
    QCOMPARE(dialog.RadioGroup1->title(), QStringLiteral("Транспорт"));

    // The radio buttons lie on the empty frame, not in it: siblings created after it.
    QVERIFY(dialog.RadioGroup1->findChildren<QRadioButton*>().isEmpty());
    // children() lists siblings in stacking order, later ones on top. If the frame came after the
    // radio buttons it would cover them and take their clicks.
    const QObjectList& onSheet = dialog.TabSheet1->children();
    QVERIFY(onSheet.indexOf(dialog.RadioGroup1) < onSheet.indexOf(dialog.rbExcel));
    QVERIFY(onSheet.indexOf(dialog.RadioGroup1) < onSheet.indexOf(dialog.rbCalc));
    const QList<std::pair<QRadioButton*, QRect>> radios = {
        {dialog.rbExcel, QRect(21, 96, 113, 17)}, {dialog.rbCalc, QRect(165, 96, 113, 17)}};
    // Position and height must match the design exactly, but the width may grow to fit the bold
    // caption. The design leaves room for it: rbCalc ends at 165 + 113 = 278, inside the frame's
    // right edge at 13 + 273 = 286.
    for (const auto& [radio, designed] : radios) {
        QCOMPARE(radio->pos(), designed.topLeft());
        QCOMPARE(radio->height(), designed.height());
        QVERIFY(radio->width() >= designed.width());
        QVERIFY(radio->font().bold());
        QVERIFY2(dialog.TabSheet1->rect().contains(radio->geometry()),
                 qPrintable(radio->objectName()));
    }
    QCOMPARE(dialog.rbExcel->text(), QStringLiteral("MSExcel"));
    QCOMPARE(dialog.rbCalc->text(), QStringLiteral("OpenOffice Calc"));

    const QList<std::tuple<QPushButton*, QString, QRect>> buttons = {
        {dialog.BitBtn1, QStringLiteral("Выгрузить"), QRect(13, 128, 129, 41)},
        {dialog.BitBtn2, QStringLiteral("Закрыть"), QRect(157, 128, 129, 41)}};
    for (const auto& [button, text, geometry] : buttons) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->geometry(), geometry);
        QCOMPARE(button->font().pixelSize(), 15);
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().family(), QStringLiteral("Arial"));
        QVERIFY(!button->icon().isNull());
    }
    // findChild() goes by object name, so this checks the names themselves, which the member
    // pointers used above say nothing about.
    for (const char* name : {"PageControl1", "TabSheet1", "Label1", "pbExport", "RadioGroup1",
                             "rbExcel", "rbCalc", "BitBtn1", "BitBtn2"})
        QVERIFY2(dialog.findChild<QWidget*>(QLatin1String(name)), name);
    test::verifyCaptionsNotClipped(dialog);

    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

// Excel is chosen only when the value is exactly "1" after trimming. A missing file, a missing key
// or any other text in these rows leads to Calc.
void ExportDialogTest::preselection_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("excel");
    QTest::newRow("on") << true << QByteArray("ExcelExportOn=1\r\n") << true;
    // The INI convention trims blanks around a value, as the settings dialog reads it too.
    QTest::newRow("on, blanks around") << true << QByteArray("ExcelExportOn =  1 \r\n") << true;
    QTest::newRow("no settings.ini") << false << QByteArray() << false;
    QTest::newRow("key missing") << true << QByteArray("minusdate=90\r\n") << false;
    QTest::newRow("off") << true << QByteArray("ExcelExportOn=0\r\n") << false;
    QTest::newRow("yes") << true << QByteArray("ExcelExportOn=yes\r\n") << false;
    // Quotes protect the blank from trimming, so the value is " 1" and doesn't count as on.
    QTest::newRow("quoted blank and 1") << true << QByteArray("ExcelExportOn=\" 1\"\r\n") << false;
    // Guards against a check that looks only at the first character.
    QTest::newRow("11") << true << QByteArray("ExcelExportOn=11\r\n") << false;
    QTest::newRow("empty") << true << QByteArray("ExcelExportOn=\r\n") << false;
}

void ExportDialogTest::preselection()
{
    QFETCH(bool, withFile);
    QFETCH(QByteArray, lines);
    QFETCH(bool, excel);
    if (withFile)
        writeSettings(lines);
    TFormExport& dialog = *m_dialog;
    // The opposite of the expected choice and a filled bar, as a showing before may leave it.
    (excel ? dialog.rbCalc : dialog.rbExcel)->setChecked(true);
    dialog.pbExport->setValue(40);

    // Showing is what reads settings.ini and resets the bar, so the file must be written and the
    // wrong state set before this call.
    dialog.show();
    QCOMPARE(dialog.rbExcel->isChecked(), excel);
    QCOMPARE(dialog.rbCalc->isChecked(), !excel);
    QCOMPARE(dialog.pbExport->value(), 0);
    // Neither a missing file nor an odd value may bring up a message.
    QVERIFY(m_messages.isEmpty());
    dialog.hide();
}

// Covers both cases: without settings.ini a choice must not create the file, and with one it must
// not change a byte of it.
void ExportDialogTest::choiceIsNotSaved()
{
    TFormExport& dialog = *m_dialog;
    const QString settings = dataDir() + QStringLiteral("settings.ini");
    dialog.show();
    QTest::mouseClick(dialog.rbExcel, Qt::LeftButton);
    QVERIFY(dialog.rbExcel->isChecked());
    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(settings));

    writeSettings("ExcelExportOn=0\r\n");
    const QByteArray before = test::readBytes(settings);
    dialog.show();
    QVERIFY(dialog.rbCalc->isChecked());
    QTest::mouseClick(dialog.rbExcel, Qt::LeftButton);
    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    // Comparing bytes also catches a rewrite that keeps the value but changes the layout or line
    // ends.
    QCOMPARE(test::readBytes(settings), before);
    // The next showing goes by the settings again, not by the last choice.
    dialog.show();
    QVERIFY(dialog.rbCalc->isChecked());
    dialog.hide();
}

void ExportDialogTest::excelExportEndToEnd()
{
    writeSettings("ExcelExportOn=1\r\n");
    // An export under an older fixed name in the data folder. Pressing the button has to remove
    // it, whether the new export succeeds, as here, or fails, as in
    // excelExportFailsOnUnwritableDocuments().
    const QString leftOver = dataDir() + QStringLiteral("ZakazExport1.xls");
    test::writeBytes(leftOver, "an old export");
    TFormExport& dialog = *m_dialog;
    dialog.show();
    QVERIFY(dialog.rbExcel->isChecked());

    // The opener takes over a second: the message's time must be taken after it.
    installOpener({0, 0, QStringLiteral("1.1")});
    const QDateTime before = QDateTime::currentDateTime();
    // The click returns only after the export is done and its message recorded, so the two moments
    // around it enclose the message's time.
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY(!QFileInfo::exists(leftOver));
    const QStringList files = exportedFiles();
    QCOMPARE(files.size(), 1);
    // The time in the name is written with dashes, not colons, and the pattern is anchored at both
    // ends, so no suffix or counter may follow.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^Заказ \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.xlsx$)"))
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    const QString file = QDir(exportFolder()).filePath(files.first());
    // Once the workbook has opened, its folder must not be opened as well.
    QCOMPARE(opened(), QStringList{file});
    // The lower bound is moved by the opener's 1.1 seconds. With a click at 12:00:00.500 the
    // earliest accepted stamp is 12:00:01, so a time taken before the opener ran, 12:00:00, is
    // refused. A delay under a second could leave both in the same second.
    verifyCompletionMessage(before.addMSecs(1100), after, QStringLiteral("\nФайл: ") + file);
    QCOMPARE(dialog.pbExport->value(), 0);
    QCOMPARE(dialog.pbExport->maximum(), 3);
    QVERIFY(dialog.isVisible()); // the dialog stays open until "Закрыть"

    const Workbook workbook = readWorkbook(file);
    QCOMPARE(workbook.sheetNames, QStringList{QStringLiteral("ZAKAZ1")});
    const TextGrid order = sampleOrder();
    // The header and two order lines, six columns each: 18 cells and nothing besides.
    QCOMPARE(workbook.texts.size(), 3 * 6);
    // Turns grid positions into sheet addresses: row 1, column 1 becomes "B2", the name of the
    // first order line. cell() takes the column first. The header row is compared too.
    for (int row = 0; row < order.rowCount(); ++row)
        for (int column = 0; column < 6; ++column)
            QCOMPARE(workbook.texts.value(QString(QChar(u'A' + column)) + QString::number(row + 1)),
                     order.cell(column, row));
    dialog.hide();
}

// Each row pairs the opener's answer with what must follow: whether the folder is tried after the
// file, and which advice ends the message.
void ExportDialogTest::excelMessageWhenTheDesktopCannotOpen_data()
{
    QTest::addColumn<bool>("openerInstalled");
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<bool>("folderTried");
    QTest::addColumn<QString>("advice"); // empty: the workbook was opened

    const QString notOpened = QStringLiteral("\n\nПрограмма для электронных таблиц не открылась: "
                                             "на компьютере её нет, или она не запустилась. ");
    const QString folderOpened = notOpened + QStringLiteral("Папка с файлом открыта.");
    const QString openYourself =
        notOpened + QStringLiteral("Откройте файл сами по указанному пути.");
    // xdg-open's own codes: 3 no program found, 4 the program failed.
    QTest::newRow("no program for the file, the folder opened")
        << true << Opener{3, 0} << true << folderOpened;
    QTest::newRow("the program failed, the folder opened")
        << true << Opener{4, 0} << true << folderOpened;
    // The folder is still tried, but as it fails too the user is told to open the file by its
    // path.
    QTest::newRow("neither opens") << true << Opener{3, 3} << true << openYourself;
    QTest::newRow("no opener on the desktop") << false << Opener{} << false << openYourself;
    // Without a desktop environment xdg-open runs the program itself and waits for it.
    QTest::newRow("opener still running: a program took it")
        << true << Opener{1, 1, QStringLiteral("7")} << false << QString();
}

void ExportDialogTest::excelMessageWhenTheDesktopCannotOpen()
{
    QFETCH(bool, openerInstalled);
    QFETCH(Opener, opener);
    QFETCH(bool, folderTried);
    QFETCH(QString, advice);
    writeSettings("ExcelExportOn=1\r\n");
    // The script from init() stays in the bin folder, so leaving it out isn't enough to have no
    // opener: PATH has to point to a folder that doesn't exist.
    if (openerInstalled)
        installOpener(opener);
    else
        qputenv("PATH", QFile::encodeName(binDir() + QStringLiteral("/none")));
    TFormExport& dialog = *m_dialog;
    dialog.show();
    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList files = exportedFiles();
    QCOMPARE(files.size(), 1);
    const QString file = QDir(exportFolder()).filePath(files.first());
    verifyCompletionMessage(before, after, QStringLiteral("\nФайл: ") + file + advice);
    // The order matters: the workbook is tried first and its folder only after that failed.
    QStringList expectedOpened;
    if (openerInstalled)
        expectedOpened << file;
    if (folderTried)
        expectedOpened << exportFolder();
    QCOMPARE(opened(), expectedOpened);
    dialog.hide();
}

void ExportDialogTest::excelExportFailsOnUnwritableDocuments()
{
    writeSettings("ExcelExportOn=1\r\n");
    const QString leftOver = dataDir() + QStringLiteral("ZakazExport1.xls");
    test::writeBytes(leftOver, "an old export");
    // A plain file where the documents folder goes: no folder can be made there, even by root.
    test::writeBytes(m_dir->filePath(QStringLiteral("home/Documents")), "not a folder");
    TFormExport& dialog = *m_dialog;
    dialog.show();
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);

    // The general failure text must be the sole message, with no completion message before or
    // after it.
    QCOMPARE(m_messages, QStringList{kFailed});
    QVERIFY(opened().isEmpty());
    QVERIFY(!QFileInfo::exists(leftOver));
    // The bar goes back to zero after a failure as well, not just after a finished export.
    QCOMPARE(dialog.pbExport->value(), 0);
    dialog.hide();
}

void ExportDialogTest::calcFailureReachesDefaultHandler()
{
    // No xls/template.xls in DataDir.
    writeSettings("ExcelExportOn=0\r\n");
    // The expected text comes from running the export directly on the same missing template, so
    // the test doesn't repeat the wording and still shows that the dialog passes the error on
    // unchanged.
    const QString expected = test::errorOf([this] {
        const TextGrid order = sampleOrder();
        exportOrderToCalc(
            {dataDir() + QStringLiteral("xls/template.xls"), &order, m_state.orderTotal,
             m_state.profile.org},
            [] {}, false);
    });
    // An empty text would mean that the direct run didn't fail, and the comparison below would
    // have nothing to stand on.
    QVERIFY(!expected.isEmpty());

    TFormExport& dialog = *m_dialog;
    dialog.show();
    QVERIFY(dialog.rbCalc->isChecked());
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{expected});
    QCOMPARE(dialog.pbExport->value(), 0);
    QCOMPARE(dialog.pbExport->maximum(), 3);
    QVERIFY(opened().isEmpty());
    dialog.hide();
}

// Without the module, or with a module whose office libraries are not installed, the Calc
// export says so in Russian; the dialog stays and the Excel export works.
void ExportDialogTest::calcUnavailableLeavesExcel_data()
{
    // An empty moduleFolder stands for a path under m_dir that the test fills in itself. Data
    // functions run before init(), when m_dir holds no folder yet.
    QTest::addColumn<QString>("moduleFolder");
    QTest::addColumn<QString>("reason");
    // An empty folder of the test's own.
    QTest::newRow("no module") << QString()
                               << QStringLiteral("нет модуля выгрузки libkvaltor_calc.so");
    QTest::newRow("no office libraries")
        << QStringLiteral(KVALTOR_MISSING_OFFICE_MODULE_DIR)
        << QStringLiteral("Установите LibreOffice Calc (пакет libreoffice-calc)");
}

void ExportDialogTest::calcUnavailableLeavesExcel()
{
    QFETCH(QString, moduleFolder);
    QFETCH(QString, reason);
    // Checks that the build supplied the module for the second row. Otherwise that row would meet
    // a missing module instead of missing libraries.
    QVERIFY(
        QFileInfo::exists(QStringLiteral(KVALTOR_MISSING_OFFICE_MODULE_DIR "/libkvaltor_calc.so")));
    writeSettings("ExcelExportOn=0\r\n");
    TFormExport& dialog = *m_dialog;
    dialog.setCalcModuleFolder(moduleFolder.isEmpty() ? m_dir->filePath(QStringLiteral("empty"))
                                                      : moduleFolder);
    dialog.show();
    // Pressed twice because a failed load must not change the answer: the second press has to give
    // the same explanation as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_messages.clear();
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        const QString& message = m_messages.first();
        QVERIFY2(message.startsWith(QStringLiteral("Выгрузка в OpenOffice Calc недоступна: ")),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("Выгрузите заказ в MSExcel.")),
                 qPrintable(message));
    }
    QVERIFY(dialog.isVisible());

    m_messages.clear();
    // Switched directly, without showing the dialog again, since a new showing would go back to
    // Calc by the settings.
    dialog.rbExcel->setChecked(true);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(kCompleted), qPrintable(m_messages.first()));
    QCOMPARE(exportedFiles().size(), 1);
    dialog.hide();
}

// Without libxlsxwriter the Excel export says so in Russian at every press, writes nothing and
// leaves the dialog open; the Calc export still runs (here to its own message: no template).
void ExportDialogTest::excelUnavailableLeavesCalc()
{
    const QString missing = m_dir->filePath(QStringLiteral("libxlsxwriter.so.4"));
    setXlsxWriterLibraryFileForTests(missing);
    // The replaced library path is not tied to the dialog and would reach later tests. The guard
    // restores it even when a failed check returns early.
    const auto realLibraryBack = qScopeGuard([] { setXlsxWriterLibraryFileForTests({}); });
    writeSettings("ExcelExportOn=1\r\n");
    TFormExport& dialog = *m_dialog;
    dialog.show();
    QVERIFY(dialog.rbExcel->isChecked());
    const QString unavailable =
        QStringLiteral("Не удалось загрузить библиотеку libxlsxwriter (%1): выгрузка в MSExcel "
                       "недоступна. Установите пакет libxlsxwriter4.")
            .arg(missing);
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_messages.clear();
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{unavailable});
    }
    QVERIFY(dialog.isVisible());
    // The missing library has to be noticed before the folder for exports is made, so not even an
    // empty folder may appear.
    QVERIFY(!QFileInfo::exists(exportFolder()));
    QVERIFY(opened().isEmpty());

    const QString calcOwn = test::errorOf([this] {
        const TextGrid order = sampleOrder();
        exportOrderToCalc(
            {dataDir() + QStringLiteral("xls/template.xls"), &order, m_state.orderTotal,
             m_state.profile.org},
            [] {}, false);
    });
    QVERIFY(!calcOwn.isEmpty());
    m_messages.clear();
    dialog.rbCalc->setChecked(true);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{calcOwn});
    dialog.hide();
}

// "Выгрузить" of the main window shows the dialog modally over the main window's own order.
void ExportDialogTest::mainWindowButtonOpensTheDialog()
{
    // The fixture's own dialog must go first, or the search of the top-level windows below would
    // find it.
    m_dialog.reset();
    // The order has to be on disk before the main window is made, as this is where the window gets
    // it from.
    saveOrder(dataDir(), sampleOrder(), QStringLiteral("13"));
    writeSettings("ExcelExportOn=1\r\n");
    SecretProtector secrets(makeFileKeyStore(m_dir->filePath(QStringLiteral("secret.key"))));
    TForm1 form(dataDir());
    ProgramDialogs dialogs(form.state(), secrets);
    form.setWindows(dialogs.windows());
    form.show();
    m_messages.clear(); // the start-up's own (no price list here)
    // The dialog is made when it is first shown.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TFormExport*>(window));

    QWidget* shown = nullptr;
    bool modal = false;
    // Set up before the click, because a modal dialog holds the click until it is closed. The
    // handler exports and then presses the closing button. Without that the test would hang.
    test::whenDialogShows([&](QWidget& dialog) {
        shown = &dialog;
        modal = dialog.isModal();
        test::click(dialog, "BitBtn1");
        test::click(dialog, "BitBtn2");
    });
    QTest::mouseClick(form.BitBtn9, Qt::LeftButton);
    // Shows that the window that came up is the one ProgramDialogs owns. It is still there after
    // closing, only hidden.
    QCOMPARE(shown, &dialogs.exportDialog());
    QVERIFY(modal);
    QVERIFY(!dialogs.exportDialog().isVisible());

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(kCompleted + formatShortDate(QDate::currentDate())),
             qPrintable(m_messages.first()));
    const QStringList files = exportedFiles();
    QCOMPARE(files.size(), 1);
    const Workbook workbook = readWorkbook(QDir(exportFolder()).filePath(files.first()));
    // These two cells show that the saved order reached the workbook through the main window, with
    // its leading zeros and special characters whole.
    QCOMPARE(workbook.texts.value(QStringLiteral("A2")), QStringLiteral("0012"));
    QCOMPARE(workbook.texts.value(QStringLiteral("B3")), QStringLiteral("Соль & перец <экстра>"));
}

// Supplies a main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ExportDialogTest)
#include "tst_export_dialog.moc"
