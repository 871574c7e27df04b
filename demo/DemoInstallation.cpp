#include "demo/DemoInstallation.h"

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "demo/DemoDistributor.h"
#include "demo/DemoPriceList.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>

namespace kv::demo {
namespace {

void checkPort(int port)
{
    if (port < 1 || port > 65535)
        throw Error(QStringLiteral("Неверный номер порта: %1 (допустимо от 1 до 65535)").arg(port));
}

QStringList profileLines(const QString& path)
{
    QStringList lines{
        QStringLiteral("[Options]"),   QStringLiteral("Org=ООО \"Ромашка\""),
        QStringLiteral("Col=Price03"), QStringLiteral("Region=Московская обл."),
        QStringLiteral("Flag=0"),      QStringLiteral("email=zakaz@romashka.example"),
    };
    // The total of the saved order lives here too; losing it would show a wrong total for the
    // order kept in temp.zak.
    const QString savedTotal =
        ini::readValue(path, QStringLiteral("Works"), QStringLiteral("SumCol"), {});
    if (!savedTotal.isEmpty())
        lines << QStringLiteral("[Works]") << QStringLiteral("SumCol=") + savedTotal;
    return lines;
}

QStringList installationLines(const DemoInstallationOptions& options)
{
    const QString web = QStringLiteral("127.0.0.1:%1").arg(options.webPort);
    const QString smtp = QStringLiteral("127.0.0.1:%1").arg(options.smtpPort);
    return {
        QStringLiteral("[Installation]"),
        QStringLiteral("WebSite=http://") + web,
        QStringLiteral("SuggestionMailbox=assortment@distributor.example"),
        QStringLiteral("UpdateServer=") + web,
        QStringLiteral("SmtpServer=") + smtp,
        QStringLiteral("SmtpUser=demo"),
        QStringLiteral("SmtpPassword=demo"),
        QStringLiteral("OrderMailbox=orders@distributor.example"),
        QStringLiteral("SenderMailbox=client@distributor.example"),
    };
}

} // namespace

QStringList demoStampLines(const QDateTime& now)
{
    return {
        QStringLiteral("[Options]"),
        QStringLiteral("date=") + now.date().toString(u"dd.MM.yy"),
        QStringLiteral("time=") + now.time().toString(u"HH.mm"),
    };
}

QStringList layOutDemoInstallation(const QString& folder, const DemoInstallationOptions& options)
{
    checkPort(options.webPort);
    checkPort(options.smtpPort);
    const QDir dir(folder);
    if (!QDir().mkpath(folder) || !dir.exists())
        throw Error(
            QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));

    QStringList written;
    const QString table = dir.filePath(QStringLiteral("price.dbf"));
    writeDemoPriceList(table, {options.rows, options.now.date(), 1});
    written << table;

    const QString profile = dir.filePath(QString::fromLatin1(kProfileFile));
    writeLinesCp1251(profile, profileLines(profile));
    written << profile;

    const QString installation = dir.filePath(QString::fromLatin1(kInstallationFile));
    writeLinesCp1251(installation, installationLines(options));
    written << installation;

    if (options.writeStamp) {
        const QString stamp = dir.filePath(QString::fromLatin1(kStampFile));
        writeLinesCp1251(stamp, demoStampLines(options.now));
        written << stamp;
    }
    // A direct connection, as the settings dialog saves it without a proxy: the assortment
    // request counts a missing flag as working through a proxy and would refuse to mail.
    // Settings the user saved already stay as they are.
    const QString settings = dir.filePath(QString::fromLatin1(kSettingsFile));
    if (!QFileInfo::exists(settings)) {
        writeLinesCp1251(settings, {QStringLiteral("[OptionsConnect]"),
                                    QStringLiteral("FlagPr=0"), QStringLiteral("FlagAlt1=0")});
        written << settings;
    }
    // The news tab reads the news file at every page change.
    const QString news = dir.filePath(QStringLiteral("news.spr"));
    writeDemoNews(news, options.now.date());
    written << news;
    return written;
}

} // namespace kv::demo
