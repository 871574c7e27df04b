// The settings dialog over a throwaway settings.ini: what a showing loads, what a save writes
// and in which form, the couplings of its boxes, and that "Закрыть" writes nothing.

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MessageBox.h"
#include "forms/SettingsDialog.h"
#include "forms/SharedState.h"
#include "platform/TextCodec.h"

#include "forms/support/Captions.h"
#include "forms/support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

using namespace kv;
using namespace kv::test;

namespace {

// The two section names that the tests pass to store() and stored(). saveWritesEveryKeyInOrder
// spells the section lines out as literal text instead, so a changed constant here does not
// quietly change the file form it expects.
const QString kWork = QStringLiteral("OptionsWork");
const QString kConnect = QStringLiteral("OptionsConnect");

// One row of settings.ini as a test writes or expects it: section, key, value.
struct Entry
{
    QString section;
    QString key;
    QString value;
};

// The way a test operates a box. It travels through the data tables as a column of its own, so one
// test body runs once for each way.
enum class Toggle
{
    Mouse,
    Keyboard,
    Accessibility
};

// Pairs a row label with a way of toggling. The label is a plain C string because QTest::newRow
// and QTest::addRow take one, and a literal outlives the returned list.
QList<std::pair<const char*, Toggle>> toggleWays()
{
    return {{"mouse", Toggle::Mouse},
            {"keyboard", Toggle::Keyboard},
            {"screen reader", Toggle::Accessibility}};
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a Toggle inside a QVariant. The macro specialises a Qt
// template, so it has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Toggle)

class SettingsDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase runs once, init and cleanup run around each
    // data row, and a slot ending in _data fills the table for the test it is named after. A
    // renamed test therefore needs its _data slot renamed with it.
    void initTestCase();
    void init();
    void cleanup();

    void noSettingsFileShowsDefaults();
    void saveWritesEveryKeyInOrder();
    void storedValuesLoadAndUntouchedSaveKeepsThem_data();
    void storedValuesLoadAndUntouchedSaveKeepsThem();
    void plainPasswordFromOlderFileIsRewrittenProtected();
    void passwordOfAnotherUserIsReportedAndRestLoads();
    void proxyBoxCouplesAlternativeSending_data();
    void proxyBoxCouplesAlternativeSending();
    void highlightOffLocksPeriodAndClearingFreesIt_data();
    void highlightOffLocksPeriodAndClearingFreesIt();
    void periodTyping_data();
    void periodTyping();
    void closeWritesNothing();
    void refusedWriteKeepsDialogOpen();
    void designedLayout();

private:
    // Valid only once init() has made m_dir. The dialog is told of the folder through
    // m_state.dataDir, and both must name the same place, or the tests would read a file the
    // dialog does not use.
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    // Writes the entries in list order. Call it before open(), because a showing is what loads the
    // file into the dialog.
    void store(const QList<Entry>& entries) const
    {
        for (const Entry& entry : entries)
            ini::writeValue(settingsFile(), entry.section, entry.key, entry.value);
    }
    // The fallback text keeps an absent key apart from one stored with an empty value, so a key
    // that was not written fails its comparison with a telling text.
    QString stored(const QString& section, const char* key) const
    {
        return ini::readValue(settingsFile(), section, QString::fromLatin1(key),
                              QStringLiteral("<missing>"));
    }
    // A showing as the main window's menu gives it: FormShow runs on the show.
    void open()
    {
        m_dialog->show();
        // Mouse and key events are sent right after this, so the window has to be on the screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    // Works for a button that is a direct child of the dialog, such as the two bottom ones, or a
    // direct child of a tab page. A button nested deeper, say in a group box, would pass a widget
    // that is no page to setCurrentWidget. The click lands in the middle of the button.
    void click(QAbstractButton* button)
    {
        // A box is clickable only on the page in front.
        if (button->parentWidget() != m_dialog.get())
            m_dialog->PageControl1->setCurrentWidget(button->parentWidget());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void save() { click(m_dialog->BitBtn2); }
    // A box ticked or cleared as the user does it: the mouse, the space bar, or a screen
    // reader's toggle action.
    void toggle(QAbstractButton* box, Toggle way)
    {
        switch (way) {
        case Toggle::Mouse:
            click(box);
            break;
        case Toggle::Keyboard:
            // A widget on a page behind cannot take the focus, so the page comes to the front
            // before setFocus().
            m_dialog->PageControl1->setCurrentWidget(box->parentWidget());
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            break;
        case Toggle::Accessibility: {
            // The interface belongs to Qt's accessibility cache and must not be deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
            QVERIFY(accessible && accessible->actionInterface());
            // An action the box does not offer would be ignored without a sign, and the test would
            // then fail later at a less clear place.
            QVERIFY(accessible->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
            // This changes the check state directly, so the box emits toggled but not clicked. A
            // coupling tied to clicked alone would pass for mouse and keyboard and fail here.
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            break;
        }
        }
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The dialog works on this very object: after a save the tests read the new highlightDays from
    // it. It is declared before m_dialog so that it also outlives it.
    SharedState m_state;
    std::unique_ptr<SecretProtector> m_secrets;
    std::unique_ptr<TFormSettings> m_dialog;
    // The texts of the messages raised since init(), in the order they came.
    QStringList m_messages;
};

void SettingsDialogTest::initTestCase()
{
    // Widgets take the default locale when they are created, so it is set before the first dialog
    // exists. Number text in the period box then does not depend on the machine's own locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// Gives each data row a fresh folder, state, key and dialog, so no row sees what an earlier one
// saved. The dialog is built after the state and the protector that it is given.
void SettingsDialogTest::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder with the
    // settings and key files in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_state = SharedState();
    m_state.dataDir = m_dir->path() + QLatin1Char('/');
    // The starting value that closeWritesNothing and refusedWriteKeepsDialogOpen look for again,
    // to show that the state was left alone.
    m_state.highlightDays = 90;
    // A key file of the test's own: the user's keyring is never touched.
    m_secrets = std::make_unique<SecretProtector>(
        makeFileKeyStore(m_dir->filePath(QStringLiteral("keys/secret.key"))));
    m_dialog = std::make_unique<TFormSettings>(m_state, *m_secrets);
    m_messages.clear();
    test::recordMessages(m_messages);
}

void SettingsDialogTest::cleanup()
{
    // The dialog goes first, while the interceptor is still in place, so a message raised during
    // its destruction would still be caught.
    m_dialog.reset();
    setMessageInterceptor({});
}

void SettingsDialogTest::noSettingsFileShowsDefaults()
{
    open();
    QCOMPARE(m_dialog->PageControl1->currentWidget(), m_dialog->TabSheet2);
    QCOMPARE(m_dialog->speminusdate1->text(), QStringLiteral("90"));
    QVERIFY(m_dialog->speminusdate1->isEnabled());
    for (QCheckBox* box : {m_dialog->cbminusdateoff1, m_dialog->cbexcel1, m_dialog->CheckBox1,
                           m_dialog->CheckBox2, m_dialog->cbalt1})
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    // isHidden() asks whether the box itself was hidden, while isVisible() would also be false for
    // a box whose page is merely behind. The box matters even unseen, since its check state is
    // what a save writes as FlagAlt1.
    QVERIFY(m_dialog->cbalt1->isHidden());
    QVERIFY(m_dialog->cbalt1->isEnabled());
    for (QLineEdit* field :
         {m_dialog->lbHostH, m_dialog->lbPortH, m_dialog->lbUsernameH, m_dialog->lbPassH})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QVERIFY(!QFile::exists(settingsFile())); // showing writes nothing
    QVERIFY(m_messages.isEmpty());
}

void SettingsDialogTest::saveWritesEveryKeyInOrder()
{
    open();
    m_dialog->speminusdate1->setValue(14);
    // Both boxes start cleared, so one click each turns them on: they become ExcelExportOn=1 and
    // FlagPrAu=1 below, while the untouched boxes are written as 0.
    click(m_dialog->cbexcel1);
    click(m_dialog->CheckBox2);
    QTest::keyClicks(m_dialog->lbHostH, QStringLiteral("proxy.local"));
    QTest::keyClicks(m_dialog->lbPortH, QStringLiteral("3128"));
    // QTest types Latin-1 only.
    m_dialog->lbUsernameH->insert(QStringLiteral("Иванов"));
    m_dialog->lbPassH->insert(QStringLiteral("Пароль-1"));
    save();

    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_state.highlightDays, 14);
    // Each key lands after the last one of its section, so the file shows the writing order.
    const QStringList lines = readLinesCp1251(settingsFile());
    // The expected file has twelve lines: indexes 0 to 6 are compared here, index 7 is the
    // password, and the last four start at index 8. The password line is checked by its prefix
    // only, and reading it back below proves its content.
    QCOMPARE(lines.mid(0, 7),
             QStringList({"[OptionsConnect]", "FlagPr=0", "FlagPrAu=1", "FlagAlt1=0",
                          "HostH=proxy.local", "PortH=3128", QStringLiteral("UnameH=Иванов")}));
    QVERIFY(lines.at(7).startsWith(QLatin1String("PassH=protected:1:")));
    QCOMPARE(lines.mid(8), QStringList({"[OptionsWork]", "FlagMinusDateOff=0", "ExcelExportOn=1",
                                        "minusdate=14"}));
    QCOMPARE(readProxyPassword(m_state.dataDir, *m_secrets), QStringLiteral("Пароль-1"));
    QVERIFY(m_messages.isEmpty());
}

// The first four columns are texts as they stand in the file, and shownPeriod is what the box must
// make of minusdate. The rows also show that loading does not apply the couplings that a user's
// toggle sets off.
void SettingsDialogTest::storedValuesLoadAndUntouchedSaveKeepsThem_data()
{
    QTest::addColumn<QString>("flagPr");
    QTest::addColumn<QString>("flagAlt1");
    QTest::addColumn<QString>("flagOff");
    QTest::addColumn<QString>("minusdate");
    QTest::addColumn<QString>("shownPeriod");

    QTest::newRow("all on") << "1"
                            << "1"
                            << "1"
                            << "45"
                            << "45";
    QTest::newRow("alternative sending without proxy") << "0"
                                                       << "1"
                                                       << "0"
                                                       << "30"
                                                       << "30";
    // Ticking the proxy box by hand also ticks alternative sending, but a stored 1 and 0 must load
    // and save as 1 and 0.
    QTest::newRow("proxy without alternative sending") << "1"
                                                       << "0"
                                                       << "0"
                                                       << "7"
                                                       << "7";
    // Ticking the highlight box by hand sets the period to 0, but loading a stored 1 must leave
    // the stored 60 in the locked box.
    QTest::newRow("highlight off keeps stored period") << "0"
                                                       << "0"
                                                       << "1"
                                                       << "60"
                                                       << "60";
    // A whole number below zero is raised to 0, while text that does not convert, as in the next
    // two rows, falls back to 90.
    QTest::newRow("negative period") << "0"
                                     << "0"
                                     << "0"
                                     << "-5"
                                     << "0";
    QTest::newRow("period not a number") << "0"
                                         << "0"
                                         << "0"
                                         << "abc"
                                         << "90";
    QTest::newRow("empty period") << "0"
                                  << "0"
                                  << "0"
                                  << ""
                                  << "90";
    // Only the text 1 among these rows counts as on. Here "yes", "01" and "true" load as cleared
    // boxes, and the save then rewrites them as 0.
    QTest::newRow("flags of other text are off") << "yes"
                                                 << "01"
                                                 << "true"
                                                 << "12"
                                                 << "12";
}

void SettingsDialogTest::storedValuesLoadAndUntouchedSaveKeepsThem()
{
    QFETCH(QString, flagPr);
    QFETCH(QString, flagAlt1);
    QFETCH(QString, flagOff);
    QFETCH(QString, minusdate);
    QFETCH(QString, shownPeriod);
    store({{kConnect, "FlagPr", flagPr},
           {kConnect, "FlagPrAu", "1"},
           {kConnect, "FlagAlt1", flagAlt1},
           {kWork, "FlagMinusDateOff", flagOff},
           {kWork, "ExcelExportOn", "1"},
           {kWork, "minusdate", minusdate},
           {kConnect, "HostH", "10.0.0.1"},
           {kConnect, "PortH", "8080"},
           {kConnect, "UnameH", "user"}});
    // The password goes in through the same protector the dialog holds, so this test covers the
    // protected form. The plain form has its own test below.
    writeProxyPassword(m_state.dataDir, *m_secrets, QStringLiteral("s3cret"));

    open();
    QCOMPARE(m_dialog->CheckBox1->isChecked(), isFlagOn(flagPr));
    QVERIFY(m_dialog->CheckBox2->isChecked());
    QCOMPARE(m_dialog->cbalt1->isChecked(), isFlagOn(flagAlt1));
    // The alternative box is free only while the proxy is off, and this holds after loading too,
    // not just after a toggle.
    QCOMPARE(m_dialog->cbalt1->isEnabled(), !isFlagOn(flagPr));
    QCOMPARE(m_dialog->cbminusdateoff1->isChecked(), isFlagOn(flagOff));
    QVERIFY(m_dialog->cbexcel1->isChecked());
    QCOMPARE(m_dialog->speminusdate1->text(), shownPeriod);
    QCOMPARE(m_dialog->speminusdate1->isEnabled(), !isFlagOn(flagOff));
    QCOMPARE(m_dialog->lbHostH->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(m_dialog->lbPortH->text(), QStringLiteral("8080"));
    QCOMPARE(m_dialog->lbUsernameH->text(), QStringLiteral("user"));
    QCOMPARE(m_dialog->lbPassH->text(), QStringLiteral("s3cret"));

    save();
    // Gives the text a save must write for a stored flag: QString::number turns the bool into 1 or
    // 0, so "01" in the file is expected back as "0".
    const auto flag = [](const QString& text) { return QString::number(isFlagOn(text)); };
    QCOMPARE(stored(kConnect, "FlagPr"), flag(flagPr));
    QCOMPARE(stored(kConnect, "FlagAlt1"), flag(flagAlt1));
    QCOMPARE(stored(kWork, "FlagMinusDateOff"), flag(flagOff));
    // Compared with the shown period, not the stored one: a file with -5 ends up with 0, and one
    // with abc ends up with 90.
    QCOMPARE(stored(kWork, "minusdate"), shownPeriod);
    QCOMPARE(m_state.highlightDays, shownPeriod.toInt());
    QCOMPARE(readProxyPassword(m_state.dataDir, *m_secrets), QStringLiteral("s3cret"));
    QVERIFY(m_messages.isEmpty());
}

void SettingsDialogTest::plainPasswordFromOlderFileIsRewrittenProtected()
{
    // A value without the protected form is taken as the password itself. The key is written raw
    // here, because writeProxyPassword would protect it.
    store({{kConnect, "PassH", "старый пароль"}});
    open();
    QCOMPARE(m_dialog->lbPassH->text(), QStringLiteral("старый пароль"));
    QCOMPARE(m_dialog->lbPassH->echoMode(), QLineEdit::Password);
    // Thirteen asterisks for thirteen characters: six letters, a space and six letters.
    QCOMPARE(m_dialog->lbPassH->displayText(), QString(13, QLatin1Char('*')));

    save();
    const QString passH = stored(kConnect, "PassH");
    QVERIFY(SecretProtector::isProtected(passH));
    QCOMPARE(m_secrets->unprotect(passH), QStringLiteral("старый пароль"));
    const QByteArray file = readBytes(settingsFile());
    // The raw bytes are searched, not the parsed key, so a plain copy left anywhere in the file is
    // found. The word is sought in two encodings, as a search in the wrong one would pass for no
    // reason.
    QVERIFY(!file.contains(QStringLiteral("пароль").toUtf8()));
    QVERIFY(!file.contains(encodeText(QStringLiteral("пароль"))));
}

void SettingsDialogTest::passwordOfAnotherUserIsReportedAndRestLoads()
{
    // A second protector with a key file of its own yields a value of the right form that
    // m_secrets cannot open.
    SecretProtector theirs(makeFileKeyStore(m_dir->filePath(QStringLiteral("keys/theirs.key"))));
    store({{kConnect, "HostH", "proxy.local"},
           {kConnect, "PassH", theirs.protect(QStringLiteral("их пароль"))}});
    open();
    // The message may arrive only after open() has returned, so this keeps the event loop running
    // until it comes or the wait times out.
    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().contains(QStringLiteral("Введите пароль заново")));
    // The field stays empty and does not show the unreadable stored text, and the host next to it
    // still loads.
    QVERIFY(m_dialog->lbPassH->text().isEmpty());
    QCOMPARE(m_dialog->lbHostH->text(), QStringLiteral("proxy.local"));
    QVERIFY(m_dialog->isVisible());
}

// Four starting states for each way of toggling. In each row both flags end up equal, whatever
// alternative sending was before, so savedFlags is either 11 or 00.
void SettingsDialogTest::proxyBoxCouplesAlternativeSending_data()
{
    QTest::addColumn<Toggle>("toggle");
    QTest::addColumn<QString>("storedFlagPr");
    QTest::addColumn<QString>("storedFlagAlt1");
    QTest::addColumn<QString>("savedFlags"); // FlagPr and FlagAlt1 after one toggle

    // addRow formats its name like printf, which keeps the row names distinct for each way.
    for (const auto& [way, toggle] : toggleWays()) {
        QTest::addRow("ticked, %s", way) << toggle << "0"
                                         << "0"
                                         << "11";
        QTest::addRow("ticked over stored alternative sending, %s", way) << toggle << "0"
                                                                         << "1"
                                                                         << "11";
        QTest::addRow("cleared, %s", way) << toggle << "1"
                                          << "1"
                                          << "00";
        QTest::addRow("cleared over stored direct sending, %s", way) << toggle << "1"
                                                                     << "0"
                                                                     << "00";
    }
}

void SettingsDialogTest::proxyBoxCouplesAlternativeSending()
{
    QFETCH(Toggle, toggle);
    QFETCH(QString, storedFlagPr);
    QFETCH(QString, storedFlagAlt1);
    QFETCH(QString, savedFlags);
    store({{kConnect, "FlagPr", storedFlagPr}, {kConnect, "FlagAlt1", storedFlagAlt1}});
    open();
    // The QFETCH above declares a local variable with the method's name, so the method is reached
    // through this->.
    this->toggle(m_dialog->CheckBox1, toggle);
    const bool ticked = savedFlags == QLatin1String("11");
    QCOMPARE(m_dialog->CheckBox1->isChecked(), ticked);
    QCOMPARE(m_dialog->cbalt1->isChecked(), ticked);
    QCOMPARE(m_dialog->cbalt1->isEnabled(), !ticked);
    save();
    // The two flags are joined in the order of savedFlags, so 1 and 1 give 11. A key missing from
    // the file would put the fallback text into the string and fail.
    QCOMPARE(stored(kConnect, "FlagPr") + stored(kConnect, "FlagAlt1"), savedFlags);
}

void SettingsDialogTest::highlightOffLocksPeriodAndClearingFreesIt_data()
{
    QTest::addColumn<Toggle>("toggle");
    for (const auto& [way, toggle] : toggleWays())
        QTest::newRow(way) << toggle;
}

// Two showings of one dialog object with a save between them. The first ticks the box and stores
// the flag as 1 with period 0; the second must load that locked state and then free it.
void SettingsDialogTest::highlightOffLocksPeriodAndClearingFreesIt()
{
    QFETCH(Toggle, toggle);
    store({{kWork, "minusdate", "30"}});
    open();
    this->toggle(m_dialog->cbminusdateoff1, toggle);
    QCOMPARE(m_dialog->speminusdate1->text(), QStringLiteral("0"));
    QVERIFY(!m_dialog->speminusdate1->isEnabled());
    save();
    QCOMPARE(stored(kWork, "FlagMinusDateOff"), QStringLiteral("1"));
    QCOMPARE(stored(kWork, "minusdate"), QStringLiteral("0"));
    QCOMPARE(m_state.highlightDays, 0);

    open();
    QCOMPARE(m_dialog->speminusdate1->text(), QStringLiteral("0"));
    QVERIFY(!m_dialog->speminusdate1->isEnabled());
    this->toggle(m_dialog->cbminusdateoff1, toggle);
    // Clearing the box brings 90, not the 30 stored at the start nor the 0 now in the file. It
    // cannot come from m_state.highlightDays either, which the first save set to 0.
    QCOMPARE(m_dialog->speminusdate1->text(), QStringLiteral("90"));
    QVERIFY(m_dialog->speminusdate1->isEnabled());
    save();
    QCOMPARE(stored(kWork, "FlagMinusDateOff"), QStringLiteral("0"));
    QCOMPARE(stored(kWork, "minusdate"), QStringLiteral("90"));
    QCOMPARE(m_state.highlightDays, 90);
}

// A row with arrowsDown of 0 replaces the text by typing; any other count presses the Down key
// that often and ignores the typed column.
void SettingsDialogTest::periodTyping_data()
{
    QTest::addColumn<QString>("storedPeriod");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("arrowsDown");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");

    QTest::newRow("number") << "30"
                            << "120" << 0 << "120"
                            << "120";
    QTest::newRow("negative number") << "30"
                                     << "-5" << 0 << "0"
                                     << "0";
    // Three steps down from 1: the first reaches 0 and the other two must stay there.
    QTest::newRow("spun below zero") << "1"
                                     << "" << 3 << "0"
                                     << "0";
    // The box keeps its last whole number, so the file never gets a period start-up cannot
    // convert.
    QTest::newRow("emptied") << "30"
                             << "" << 0 << ""
                             << "30";
    QTest::newRow("lone minus") << "30"
                                << "-" << 0 << "-"
                                << "30";
    // The old text is deleted before the letters are typed and refused, so the box is left empty
    // while its value is still 30.
    QTest::newRow("letters refused") << "30"
                                     << "abc" << 0 << ""
                                     << "30";
}

void SettingsDialogTest::periodTyping()
{
    QFETCH(QString, storedPeriod);
    QFETCH(QString, typed);
    QFETCH(int, arrowsDown);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    store({{kWork, "minusdate", storedPeriod}});
    open();
    QSpinBox* period = m_dialog->speminusdate1;
    period->setFocus();
    if (arrowsDown == 0) {
        // Selecting the whole text and deleting it makes the typed text replace the stored period.
        // With an empty typed column nothing follows, which is the emptied case.
        QTest::keyClick(period, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(period, Qt::Key_Backspace);
        QTest::keyClicks(period, typed);
    }
    for (int i = 0; i < arrowsDown; ++i)
        QTest::keyClick(period, Qt::Key_Down);
    // The text is compared, not the value, because the two differ here: an emptied box shows
    // nothing while its value stays 30.
    QCOMPARE(period->text(), shown);
    save();
    QCOMPARE(stored(kWork, "minusdate"), saved);
    QCOMPARE(m_state.highlightDays, saved.toInt());
    QVERIFY(m_messages.isEmpty());
}

void SettingsDialogTest::closeWritesNothing()
{
    store({{kWork, "minusdate", "30"}, {kConnect, "HostH", "proxy.local"}});
    // The whole file is kept as bytes, so a close that rewrote the same values in another order or
    // form would be noticed too.
    const QByteArray before = readBytes(settingsFile());
    open();
    click(m_dialog->cbminusdateoff1);
    click(m_dialog->CheckBox1);
    m_dialog->lbHostH->setText(QStringLiteral("other.local"));
    click(m_dialog->BitBtn1);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(readBytes(settingsFile()), before);
    // Still the 90 from init(), not the stored 30: neither showing nor closing carries a period
    // into the shared state. Only a save does.
    QCOMPARE(m_state.highlightDays, 90);

    // The same dialog object is shown again, and its widgets still hold the abandoned edits. Each
    // showing has to load from the file afresh for these checks to pass.
    open();
    QCOMPARE(m_dialog->speminusdate1->text(), QStringLiteral("30"));
    QVERIFY(!m_dialog->cbminusdateoff1->isChecked());
    QVERIFY(!m_dialog->CheckBox1->isChecked());
    QCOMPARE(m_dialog->lbHostH->text(), QStringLiteral("proxy.local"));
}

void SettingsDialogTest::refusedWriteKeepsDialogOpen()
{
    // A folder in the file's place: every write of settings.ini is refused, even for root.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings.ini")));
    open();
    m_dialog->speminusdate1->setValue(10);
    save();
    // One save writes many keys, yet a refusal must be reported once, not once per key. The
    // message is expected by the time the click returns, so there is no waiting here.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().startsWith(QLatin1String("Unable to write to")));
    QVERIFY(m_dialog->isVisible());
    // The new period of 10 must not reach the shared state when the file could not be written, or
    // the running program and the file would disagree.
    QCOMPARE(m_state.highlightDays, 90);
}

void SettingsDialogTest::designedLayout()
{
    open();
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Настройки"));
    QVERIFY(!(m_dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(m_dialog->PageControl1->tabText(0), QStringLiteral("Общие настройки"));
    QCOMPARE(m_dialog->PageControl1->tabText(1), QStringLiteral("Настройки соединения"));
    // Positions are relative to the parent widget: those of the two buttons count from the dialog,
    // those of the period box and the password field from their own tab pages.
    QCOMPARE(m_dialog->BitBtn2->geometry(), QRect(64, 216, 113, 41));
    QCOMPARE(m_dialog->BitBtn1->geometry(), QRect(216, 216, 113, 41));
    QCOMPARE(m_dialog->speminusdate1->geometry(), QRect(16, 42, 65, 22));
    QCOMPARE(m_dialog->lbPassH->geometry(), QRect(8, 144, 177, 19));
    QCOMPARE(m_dialog->lbPassHLabel->buddy(), m_dialog->lbPassH);
    QVERIFY(m_dialog->lbPassHLabel->geometry().bottom() < m_dialog->lbPassH->y());
    // Both buttons lie over the page control and stay clickable.
    QCOMPARE(m_dialog->childAt(m_dialog->BitBtn2->geometry().center()), m_dialog->BitBtn2);
    verifyCaptionsNotClipped(*m_dialog->TabSheet2);
    // The second page is brought to the front before its captions are measured, as TabSheet2
    // already was on opening.
    m_dialog->PageControl1->setCurrentWidget(m_dialog->TabSheet1);
    verifyCaptionsNotClipped(*m_dialog->TabSheet1);
}

// Provides main() with an application object, which the widgets need. The test class is declared
// in a source file, so its generated moc code has to be included below it.
QTEST_MAIN(SettingsDialogTest)
#include "tst_settings_dialog.moc"
