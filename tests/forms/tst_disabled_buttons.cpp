// Every button, check box and radio button of every window looks disabled when it is: its
// caption takes the disabled text colour of the platform's palette, whatever colour the window
// gives it when enabled.

#include "config/ProtectedValue.h"
#include "forms/MessageBox.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ProgramWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

using namespace kv;

namespace {

// The window's own top-level widgets: the main window and its seven dialogs.
QList<QWidget*> programWindows(test::ProgramWindows& program)
{
    const AppWindows dialogs = program.dialogs.windows();
    return {&program.form,          dialogs.quantityDialog, dialogs.deleteDialog,
            dialogs.transferDialog, dialogs.aboutWindow,    dialogs.settingsDialog,
            dialogs.exportDialog,   dialogs.legendWindow};
}

QString describe(const QWidget* window, const QAbstractButton* button, const char* role)
{
    return QStringLiteral("%1 / %2 %3 \"%4\": disabled %5")
        .arg(window->objectName(), QLatin1String(button->metaObject()->className()),
             button->objectName(), button->text(), QLatin1String(role));
}

int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 60)
                ++dark;
    return dark;
}

} // namespace

class DisabledButtonsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void everyDisabledButtonHasTheDisabledCaptionColour();
    void orderButtonWithoutPriceListIsGreyedAndKeepsItsColourWhenEnabled();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SecretProtector> m_secrets;
    QStringList m_messages;
};

void DisabledButtonsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_secrets = std::make_unique<SecretProtector>(
        makeFileKeyStore(m_folder->filePath(QStringLiteral("secret.key"))));
    m_messages.clear();
    test::recordMessages(m_messages);
}

void DisabledButtonsTest::cleanup()
{
    setMessageInterceptor({});
}

void DisabledButtonsTest::everyDisabledButtonHasTheDisabledCaptionColour()
{
    test::ProgramWindows program(m_folder->path() + QLatin1Char('/'), *m_secrets);
    int checked = 0;
    for (QWidget* window : programWindows(program)) {
        QVERIFY(window);
        window->ensurePolished();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            button->setEnabled(false);
            button->ensurePolished();
            const QPalette standard = QApplication::palette(button);
            const QPalette shown = button->palette();
            // Push buttons draw their caption in ButtonText, check and radio boxes in
            // WindowText: both must be the disabled ones.
            for (const auto& [role, name] : {std::pair(QPalette::ButtonText, "ButtonText"),
                                             std::pair(QPalette::WindowText, "WindowText")})
                QVERIFY2(shown.color(QPalette::Disabled, role) ==
                             standard.color(QPalette::Disabled, role),
                         qPrintable(describe(window, button, name)));
            ++checked;
        }
    }
    QVERIFY(checked > 20);
}

// Without a price list "Оформить заказ" is disabled: its caption is drawn greyed, and once a
// price list is there it is black again, as designed.
void DisabledButtonsTest::orderButtonWithoutPriceListIsGreyedAndKeepsItsColourWhenEnabled()
{
    test::ProgramWindows program(m_folder->path() + QLatin1Char('/'), *m_secrets);
    QPushButton* order = program.form.BitBtn2;
    QVERIFY(!order->isEnabled());
    QVERIFY(QTest::qWaitForWindowExposed(&program.form));
    // Black is the enabled caption's colour: drawn disabled, nothing of the button is as dark.
    QCOMPARE(darkPixels(order->grab().toImage()), 0);
    const QPalette standard = QApplication::palette(order);
    QCOMPARE(order->palette().color(QPalette::Disabled, QPalette::ButtonText),
             standard.color(QPalette::Disabled, QPalette::ButtonText));
    QVERIFY(order->palette().color(QPalette::Disabled, QPalette::ButtonText) != Qt::black);
    QVERIFY(order->font().bold());

    order->setEnabled(true);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        QCOMPARE(order->palette().color(group, QPalette::ButtonText), QColor(Qt::black));
}

QTEST_MAIN(DisabledButtonsTest)
#include "tst_disabled_buttons.moc"
