// The About and legend windows and the two website links, over a throwaway installation
// folder: what each showing reads, the fixed texts and pictures, the closing buttons, and
// which addresses reach the browser.

#include "config/IniFile.h"
#include "forms/AboutWindow.h"
#include "forms/ErrorHandler.h"
#include "forms/LegendWindow.h"
#include "forms/MessageBox.h"
#include "forms/SharedState.h"
#include "forms/WebsiteLinks.h"
#include "platform/WebBrowser.h"

#include "forms/support/Captions.h"
#include "forms/support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace kv;
using namespace kv::test;

// Each test writes the settings it needs into kvaltor.ini, opens a window or follows a link
// through m_state, and then looks at the controls or at what the two interceptors collected.
class AboutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test knows these three by name: initTestCase runs once before all tests, while init and
    // cleanup run around each test function and again around each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void aboutShowsVersionAtEveryShowing();
    void aboutReadsSuggestionMailboxAtEveryShowing();
    // The _data suffix ties this slot to the test of the same name, which then runs once for each
    // row added here.
    void aboutWithoutSuggestionMailbox_data();
    void aboutWithoutSuggestionMailbox();
    void aboutIgnoresSmtpPasswordItCannotDecrypt();
    void aboutTextsAndPictures();
    void closeButtonsCloseWindows();
    void linksOpenWebSite_data();
    void linksOpenWebSite();
    void badWebSiteRefused_data();
    void badWebSiteRefused();

private:
    // The folder is new for each test, so this file does not exist until setInstallation first
    // writes to it.
    QString installationFile() const { return m_dir->filePath(QStringLiteral("kvaltor.ini")); }
    void setInstallation(const char* key, const QString& value) const
    {
        ini::writeValue(installationFile(), QStringLiteral("Installation"),
                        QString::fromLatin1(key), value);
    }
    // Waits until the window is really on screen, so that the checks which follow see it as shown.
    // A failed QVERIFY returns from this helper only; the calling test goes on, though it is
    // already marked as failed.
    template <typename Window> void open(Window& window)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Held by pointer so that init can replace it; the folder replaced is deleted from disk with
    // its object.
    std::unique_ptr<QTemporaryDir> m_dir;
    SharedState m_state;
    // Filled by the interceptors that init installs, in the order of the calls.
    QList<QUrl> m_opened;
    QStringList m_messages;
};

void AboutTest::initTestCase()
{
    // Sets what QLocale() returns, so that anything formatted through it does not follow the
    // settings of the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void AboutTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Starts from a default state, so nothing a former test or row left in it carries over. The
    // data folder has to be set after this, or the assignment would wipe it.
    m_state = SharedState();
    m_state.dataDir = m_dir->path() + QLatin1Char('/');
    m_opened.clear();
    m_messages.clear();
    // Both interceptors refer to members of this object and outlast init, which is why cleanup has
    // to take them out again.
    setBrowserInterceptor([this](const QUrl& address) { m_opened.append(address); });
    test::recordMessages(m_messages);
}

// Qt Test calls this after a failed test too, so the interceptors do not stay installed beyond the
// test that used them.
void AboutTest::cleanup()
{
    setBrowserInterceptor({});
    setMessageInterceptor({});
}

void AboutTest::aboutShowsVersionAtEveryShowing()
{
    TFmAbout1 about(m_state);
    QCOMPARE(about.gb1ver->title(), QStringLiteral("версия"));
    // The title is put back to the bare word after each check. The second pass can therefore
    // succeed only if showing the same window again writes the version anew; the check before the
    // loop shows that construction alone does not.
    for (int showing = 0; showing < 2; ++showing) {
        open(about);
        QCOMPARE(about.gb1ver->title(), QStringLiteral("версия 1.3 RC 1"));
        about.gb1ver->setTitle(QStringLiteral("версия"));
        about.hide();
    }
}

void AboutTest::aboutReadsSuggestionMailboxAtEveryShowing()
{
    const QString text =
        QStringLiteral("Мы постоянно совершенствуем это приложение, и если у вас есть "
                       "конструктивные предложения по функциональности, то присылайте их на "
                       "адрес: %1 . В теме письма ОБЯЗАТЕЛЬНО укажите \"ПО Система заказов\"");
    setInstallation("SuggestionMailbox", QStringLiteral("idea@kvaltor.example"));
    TFmAbout1 about(m_state);
    open(about);
    QCOMPARE(about.StaticText2->text(), text.arg(QStringLiteral("idea@kvaltor.example")));
    about.hide();

    // The window object stays the same and only the file changes, so the new address can appear
    // only if the second showing reads the file again.
    setInstallation("SuggestionMailbox", QStringLiteral("ideas@kvaltor.example"));
    open(about);
    QCOMPARE(about.StaticText2->text(), text.arg(QStringLiteral("ideas@kvaltor.example")));
    // Showing the window must not create a settings file as a side effect.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("settings.ini"))));
}

void AboutTest::aboutWithoutSuggestionMailbox_data()
{
    QTest::addColumn<QString>("mailbox"); // null: no key
    QTest::addColumn<QString>("webSite"); // null: no key
    QTest::addColumn<QString>("text");
    const QString site = QStringLiteral("http://kvord.example");
    const QString viaSite = QStringLiteral("Мы постоянно совершенствуем это приложение, и если у "
                                           "вас есть конструктивные предложения по "
                                           "функциональности, то присылайте их через наш сайт "
                                           "http://kvord.example.");
    QTest::newRow("no key, a website") << QString() << site << viaSite;
    // Two blanks are a value that is present in the file, yet the window is expected to treat it
    // like a missing key and point to the website.
    QTest::newRow("blank, a website") << QStringLiteral("  ") << site << viaSite;
    QTest::newRow("neither") << QString() << QString() << QString();
    QTest::newRow("both empty") << QStringLiteral("") << QStringLiteral("") << QString();
}

// Never an empty address: the website takes its place, or the sentence is left out.
void AboutTest::aboutWithoutSuggestionMailbox()
{
    QFETCH(QString, mailbox);
    QFETCH(QString, webSite);
    QFETCH(QString, text);
    // A null QString from the row means the key is left out of the file altogether, which is a
    // different case from a key written with a blank value.
    if (!mailbox.isNull())
        setInstallation("SuggestionMailbox", mailbox);
    if (!webSite.isNull())
        setInstallation("WebSite", webSite);
    TFmAbout1 about(m_state);
    open(about);
    QCOMPARE(about.StaticText2->text(), text);
    // A missing mailbox is an ordinary state of the installation, so no message box may come up
    // for it.
    QVERIFY(m_messages.isEmpty());
}

// The About window needs the mailbox only; a mail password it cannot use must not stop it.
void AboutTest::aboutIgnoresSmtpPasswordItCannotDecrypt()
{
    setInstallation("SuggestionMailbox", QStringLiteral("idea@kvaltor.example"));
    setInstallation("SmtpPassword", QStringLiteral("protected:1:AAAA"));
    // Taken after both settings are written, so the comparison at the end shows whether opening
    // the window changed the file, for example by dropping or rewriting the password.
    const QByteArray before = readBytes(installationFile());
    TFmAbout1 about(m_state);
    open(about);
    QVERIFY(about.StaticText2->text().contains(QStringLiteral("idea@kvaltor.example")));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(readBytes(installationFile()), before);
}

void AboutTest::aboutTextsAndPictures()
{
    setInstallation("SuggestionMailbox", QStringLiteral("predlozheniya@kvaltor.example"));
    TFmAbout1 about(m_state);
    open(about);
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(524, 304));
    QCOMPARE(about.Label1->text(), QStringLiteral("Система заказов КВОРД-Сервис"));
    QCOMPARE(about.Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(about.Label3->text().startsWith(QStringLiteral("Разработка и поддержка ")));
    QVERIFY(about.Label3->text().endsWith(QLatin1Char('.')));
    QVERIFY(about.Label3->font().bold());

    const QPixmap logo = about.Image1->pixmap();
    QVERIFY(!logo.isNull());
    QCOMPARE(about.Image1->geometry(), QRect(408, 8, 105, 89));
    // The picture must stay inside 105 by 89 and reach at least one of the two limits: 89 by 89
    // passes, 80 by 80 is too small, and 110 by 89 is too wide.
    QVERIFY(logo.width() <= 105 && logo.height() <= 89);
    QVERIFY(logo.width() == 105 || logo.height() == 89); // fitted, not left small
    QCOMPARE(about.Image2->pixmap().size(), QSize(48, 48));
    QCOMPARE(about.BitBtn1->geometry(), QRect(192, 248, 145, 41));

    // Called after open, when the window is shown and its controls have their final sizes.
    verifyCaptionsNotClipped(about);
    Tfmlegend legend;
    open(legend);
    QCOMPARE(legend.size(), QSize(204, 113));
    QCOMPARE(legend.Panel1->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(legend.Panel1->palette().color(QPalette::Window), QColor(Qt::white));
    verifyCaptionsNotClipped(legend);
}

void AboutTest::closeButtonsCloseWindows()
{
    TFmAbout1 about(m_state);
    Tfmlegend legend;
    // Pairs each window with its own closing button, so both go through the same checks. The
    // pointers refer to the two local objects above and are valid only within this test.
    const QList<std::pair<QDialog*, QPushButton*>> windows = {{&about, about.BitBtn1},
                                                              {&legend, legend.Button1}};
    for (const auto& [window, close] : windows) {
        // The title bar must offer no close button, which leaves the closing to the button inside
        // the window.
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(close->text(), QStringLiteral("Закрыть"));
        open(*window);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
}

void AboutTest::linksOpenWebSite_data()
{
    QTest::addColumn<QString>("webSite");
    QTest::addColumn<QUrl>("site");
    QTest::addColumn<QUrl>("orderPage");

    QTest::newRow("https") << "https://kvaltor.example" << QUrl("https://kvaltor.example")
                           << QUrl("https://kvaltor.example/?page=order");
    QTest::newRow("http with path")
        << "http://shop.example/kvord" << QUrl("http://shop.example/kvord")
        << QUrl("http://shop.example/kvord/?page=order");
    QTest::newRow("blanks and trailing slash")
        << "  https://kvaltor.example/  " << QUrl("https://kvaltor.example")
        << QUrl("https://kvaltor.example/?page=order");
    // QUrl turns a scheme into lower case, so the expected addresses are written that way.
    QTest::newRow("capital scheme") << "HTTPS://kvaltor.example" << QUrl("https://kvaltor.example")
                                    << QUrl("https://kvaltor.example/?page=order");
    QTest::newRow("Cyrillic domain")
        << QStringLiteral("https://квалтор.рф") << QUrl(QStringLiteral("https://квалтор.рф"))
        << QUrl(QStringLiteral("https://квалтор.рф/?page=order"));
}

void AboutTest::linksOpenWebSite()
{
    QFETCH(QString, webSite);
    QFETCH(QUrl, site);
    QFETCH(QUrl, orderPage);
    setInstallation("WebSite", webSite);
    openWebSite(m_state.dataDir);
    openOrderPage(m_state.dataDir);
    // The whole list is compared, so each call must have opened exactly one address, the site
    // first and the order page second.
    QCOMPARE(m_opened, QList<QUrl>({site, orderPage}));
}

// The rows go from no file at all, through an address lacking its scheme or host, to well-formed
// addresses whose scheme is not a web one. Where inFile is false the webSite column is not used.
void AboutTest::badWebSiteRefused_data()
{
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<QString>("webSite");

    QTest::newRow("no kvaltor.ini") << false << "";
    QTest::newRow("empty") << true << "";
    QTest::newRow("no scheme") << true << "kvaltor.example";
    QTest::newRow("other scheme") << true << "ftp://kvaltor.example";
    QTest::newRow("local file") << true << "file:///etc/passwd";
    QTest::newRow("script") << true << "javascript:alert(1)";
    QTest::newRow("no host") << true << "https://";
    QTest::newRow("blank inside") << true << "https://kvaltor example";
}

void AboutTest::badWebSiteRefused()
{
    QFETCH(bool, inFile);
    QFETCH(QString, webSite);
    if (inFile)
        setInstallation("WebSite", webSite);
    // As a handler of the main window runs them: through the guard to the default handler.
    QVERIFY(!runGuarded([this] { openWebSite(m_state.dataDir); }));
    // The order page is built from the same setting, so it has to refuse the same values by
    // itself.
    QVERIFY(!runGuarded([this] { openOrderPage(m_state.dataDir); }));
    QVERIFY(m_opened.isEmpty());
    // One message for each of the two calls: a refusal must neither pass silently nor be reported
    // twice.
    QCOMPARE(m_messages.size(), 2);
    for (const QString& message : m_messages) {
        // The message has to name both the key and the file, so that the user can tell what to
        // correct and where.
        QVERIFY2(message.contains(QLatin1String("WebSite")), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("kvaltor.ini")), qPrintable(message));
    }
}

// Supplies main() with the application object that widgets need. The .moc include must follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AboutTest)
#include "tst_about.moc"
