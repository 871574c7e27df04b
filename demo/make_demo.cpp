// kvaltor-demo-setup <folder> [--rows N] [--web-port P] [--smtp-port P] [--web-root DIR]
// Lays out a demo installation for the program and, with --web-root, the web folder of the
// demo distributor on loopback, whose price list is a day newer.

#include "demo/DemoDistributor.h"
#include "demo/DemoInstallation.h"
#include "platform/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Gives the option's default when it was not passed. Text that is not a number as a whole, such as
// "12x", or does not fit an int throws. Zero and negative numbers pass here; the layout functions
// check the ranges.
int wholeNumber(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok)
        throw kv::Error(QStringLiteral("Параметр --%1: «%2» не является целым числом")
                            .arg(option.names().constFirst(), parser.value(option)));
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvaltor-demo-setup"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Создаёт демонстрационную установку: price.dbf, key.sir, kvaltor.ini, "
                       "dp.spr. Заказ (temp.zak) и настройки (settings.ini) сохраняются."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Папка установки"));
    // Supplies the default texts below, so the help and a run without options agree with the
    // struct.
    const kv::demo::DemoInstallationOptions defaults;
    const QCommandLineOption rows(QStringLiteral("rows"),
                                  QStringLiteral("Число товаров в прайс-листе."),
                                  QStringLiteral("N"), QString::number(defaults.rows));
    const QCommandLineOption webPort(QStringLiteral("web-port"),
                                     QStringLiteral("Порт веб-сервера дистрибьютора."),
                                     QStringLiteral("P"), QString::number(defaults.webPort));
    const QCommandLineOption smtpPort(QStringLiteral("smtp-port"),
                                      QStringLiteral("Порт почтового сервера дистрибьютора."),
                                      QStringLiteral("P"), QString::number(defaults.smtpPort));
    // Has no default: its mere presence, tested with isSet, decides whether the distributor's
    // folder is laid out.
    const QCommandLineOption webRoot(QStringLiteral("web-root"),
                                     QStringLiteral("Папка веб-сервера дистрибьютора."),
                                     QStringLiteral("DIR"));
    parser.addOptions({rows, webPort, smtpPort, webRoot});
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that were recognised.
    parser.process(app);

    QTextStream err(stderr);
    const QStringList folders = parser.positionalArguments();
    if (folders.size() != 1) {
        err << "Укажите одну папку установки.\n" << parser.helpText();
        return 1;
    }
    try {
        // The current moment is taken once here, and the dates of both layouts derive from it.
        kv::demo::DemoInstallationOptions options;
        options.rows = wholeNumber(parser, rows);
        options.webPort = wholeNumber(parser, webPort);
        options.smtpPort = wholeNumber(parser, smtpPort);
        QStringList written;
        if (parser.isSet(webRoot)) {
            kv::demo::DemoDistributorOptions published;
            // A 25th more goods, rounded down: 3000 gives 3120, and fewer than 25 rows add none.
            // The sum, not just the number asked for, must stay within the 10,000,000 rows
            // writeDemoPriceList accepts.
            published.rows = options.rows + options.rows / 25;
            // Copied before options.now is moved back below; in the other order both lists would
            // carry the same date.
            published.now = options.now;
            written << kv::demo::layOutDemoDistributor(parser.value(webRoot), published);
            // The customer's list is a day older, so an update brings something new.
            options.now = options.now.addDays(-1);
        }
        // The installation is laid out second but listed first. If the distributor's layout
        // throws, this call is not reached.
        written = kv::demo::layOutDemoInstallation(folders.constFirst(), options) + written;
        QTextStream out(stdout);
        // Paths are printed only after every layout has succeeded. On an error just the message
        // appears, though files finished by then stay on disk.
        for (const QString& path : written)
            out << "Записан " << QDir::toNativeSeparators(path) << '\n';
    } catch (const kv::Error& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
