// The program's dialogs: none is made with the main window; the main window's own buttons and
// menu items make a dialog at its first showing, and the program's accessor hands out that
// same dialog from then on.

#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kv;

namespace {

// Collects the dialogs that exist now, shown or not: topLevelWidgets() also returns hidden
// windows, and a QDialog is a window of its own even when it has a parent. That lets the tests
// tell a dialog that was made but never shown from one that was never made.
QList<QDialog*> madeDialogs()
{
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialogs.append(dialog);
    return dialogs;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// starts with a new main window and a new ProgramDialogs, and a dialog made in one row can't be
// counted in the next.
class ProgramDialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noDialogIsMadeWithTheMainWindow();
    void mainWindowMakesTheDialogTheAccessorReturns_data();
    void mainWindowMakesTheDialogTheAccessorReturns();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SecretProtector> m_secrets;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<ProgramDialogs> m_dialogs;
    // Belongs to the test object, which outlives a single row, so init() has to empty it.
    QStringList m_messages;
};

void ProgramDialogsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_secrets = std::make_unique<SecretProtector>(
        makeFileKeyStore(m_folder->filePath(QStringLiteral("secret.key"))));
    m_messages.clear();
    test::recordMessages(m_messages); // the start's own (no price list here)
    // QTemporaryDir::path() has no trailing slash, so one is added here.
    m_form = std::make_unique<TForm1>(m_folder->path() + QLatin1Char('/'));
    // The main window and the dialogs need each other: the dialogs are built on the form's state,
    // so the form comes first and gets its windows through setWindows() before it is shown.
    m_dialogs = std::make_unique<ProgramDialogs>(m_form->state(), *m_secrets);
    m_form->setWindows(m_dialogs->windows());
    m_form->show();
}

void ProgramDialogsTest::cleanup()
{
    // Torn down in reverse of init(): the dialogs were built from the form's state and the
    // secrets, so they go before both, and the folder goes last.
    m_dialogs.reset();
    m_form.reset();
    m_secrets.reset();
    setMessageInterceptor({});
    m_folder.reset();
}

void ProgramDialogsTest::noDialogIsMadeWithTheMainWindow()
{
    // Waiting for exposure runs the event loop, so a dialog made while the window comes up is
    // counted too.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QList<QDialog*> made = madeDialogs();
    // The message argument is evaluated even when the check passes, so first() must not be reached
    // on an empty list.
    QVERIFY2(made.isEmpty(), made.isEmpty() ? "" : qPrintable(made.first()->objectName()));
}

using Opener = std::function<void(TForm1&)>;
using Accessor = std::function<QDialog*(ProgramDialogs&)>;

// Each row pairs a main window control with the matching accessor and the object name of the
// button that closes the dialog. That name is looked up inside the shown dialog, so BitBtn1 in the
// settings row is not the main window's own BitBtn1.
void ProgramDialogsTest::mainWindowMakesTheDialogTheAccessorReturns_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<Accessor>("accessor");
    QTest::addColumn<QString>("closeButton");

    QTest::newRow("settings") << Opener([](TForm1& form) { form.N6->trigger(); })
                              << Accessor([](ProgramDialogs& d) { return &d.settingsDialog(); })
                              << QStringLiteral("BitBtn1");
    QTest::newRow("about") << Opener([](TForm1& form) { form.N4->trigger(); })
                           << Accessor([](ProgramDialogs& d) { return &d.aboutWindow(); })
                           << QStringLiteral("BitBtn1");
    QTest::newRow("legend") << Opener([](TForm1& form) { form.Button1->click(); })
                            << Accessor([](ProgramDialogs& d) { return &d.legendWindow(); })
                            << QStringLiteral("Button1");
    QTest::newRow("export") << Opener([](TForm1& form) { form.BitBtn9->click(); })
                            << Accessor([](ProgramDialogs& d) { return &d.exportDialog(); })
                            << QStringLiteral("BitBtn2");
    QTest::newRow("price list question")
        << Opener([](TForm1& form) { form.BitBtn1->click(); })
        << Accessor([](ProgramDialogs& d) { return &d.transferDialog(); })
        << QStringLiteral("BitBtn2");
}

// The dialog the main window shows is made then, once: a second showing is the same one, and
// so is what the accessor returns before and after.
void ProgramDialogsTest::mainWindowMakesTheDialogTheAccessorReturns()
{
    QFETCH(Opener, open);
    QFETCH(Accessor, accessor);
    QFETCH(QString, closeButton);

    QList<QWidget*> shown;
    for (int showing = 0; showing < 2; ++showing) {
        // Set up before open(), and again for each showing, so the callback is in place to close
        // the dialog when it appears.
        test::whenDialogShows([&](QWidget& dialog) {
            shown.append(&dialog);
            auto* button = dialog.findChild<QPushButton*>(closeButton);
            QVERIFY2(button, qPrintable(closeButton));
            button->click();
        });
        open(*m_form);
    }
    // Checked first because at(1) below needs two entries; a failed QCOMPARE leaves the function.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1), shown.at(0));
    // Comparing whole lists proves two things: only one dialog exists after two showings, and it
    // is the accessor's.
    QCOMPARE(madeDialogs(), QList<QDialog*>{accessor(*m_dialogs)});
    QCOMPARE(accessor(*m_dialogs), shown.first());
    // Closing only hides the dialog, which stays alive for the next showing.
    QVERIFY(!shown.first()->isVisible());
}

QTEST_MAIN(ProgramDialogsTest)
#include "tst_program_dialogs.moc"
