#include "order/OfficeConnection.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <cppuhelper/bootstrap.hxx>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace kv {

using css::uno::Reference;
using css::uno::UNO_QUERY;

namespace {

constexpr auto retryPause = std::chrono::milliseconds(100);

// A pipe name goes into a connection string whose separators are ',', ';' and '='.
bool isSafePipeName(const QString& name)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_.-]{1,100}$"));
    return safe.match(name).hasMatch();
}

QString userName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::getuid());
}

// Letters and digits stay; anything else becomes its code, so different names stay different.
QString pipeSafe(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            result += c;
        else
            result += QStringLiteral("_%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return result;
}

// The office's program folder, which holds fundamentalrc: where the office we start lives,
// else where the SDK we were built against found it.
QString officeProgramDirectory(const QString& program)
{
    const QString name = program.isEmpty() ? QStringLiteral("soffice") : program;
    const QString found =
        QFileInfo(name).isAbsolute() ? name : QStandardPaths::findExecutable(name);
    if (!found.isEmpty()) {
        // /usr/bin/soffice is a link into the office's program folder.
        const QDir dir = QFileInfo(QFileInfo(found).canonicalFilePath()).dir();
        if (dir.exists(QStringLiteral("fundamentalrc")))
            return dir.path();
    }
    return QStringLiteral(KVALTOR_OFFICE_PROGRAM_DIR);
}

// The local UNO runtime that carries the bridge to the office. Made once and kept for the
// whole run: tearing the UNO runtime down from static destructors at exit, in whatever order
// they run, crashes, so it is deliberately never released.
Reference<css::uno::XComponentContext> localContext(const QString& program)
{
    static Reference<css::uno::XComponentContext>* context = nullptr;
    if (context)
        return *context;
    // Without it the runtime finds no type library and cannot even make a bridge.
    const QString ini = officeProgramDirectory(program) + QStringLiteral("/fundamentalrc");
    qputenv("URE_BOOTSTRAP", (QStringLiteral("vnd.sun.star.pathname:") + ini).toLocal8Bit());
    try {
        Reference<css::uno::XComponentContext> made =
            cppu::defaultBootstrap_InitialComponentContext();
        if (!made.is())
            throw Error(officeUnavailableMessage());
        context = new Reference<css::uno::XComponentContext>(made);
        return *context;
    } catch (const cppu::BootstrapException&) {
        throw Error(officeUnavailableMessage());
    } catch (const css::uno::Exception&) {
        throw Error(officeUnavailableMessage());
    }
}

// Detached: the office outlives the program, keeping the documents it shows to the user.
bool startOffice(const OfficeSettings& settings, qint64* processId)
{
    QProcess process;
    process.setProgram(settings.program);
    process.setArguments(settings.arguments);
    // Our own bootstrap setting is for our runtime; the office finds its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("URE_BOOTSTRAP"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(QDir::homePath());
    return process.startDetached(processId);
}

} // namespace

QString officeUnavailableMessage()
{
    return QStringLiteral("Невозможно поднять com-сервер \"com.sun.star.ServiceManager\"");
}

OfficeSettings defaultOfficeSettings()
{
    OfficeSettings settings;
    settings.pipeName = QStringLiteral("kvaltor_office_") + pipeSafe(userName());
    settings.program = QStringLiteral("soffice");
    settings.arguments = officeStartArguments(settings.pipeName);
    settings.startDeadline = std::chrono::seconds(60);
    return settings;
}

QStringList officeStartArguments(const QString& pipeName)
{
    return {QStringLiteral("--invisible"), QStringLiteral("--nologo"),
            QStringLiteral("--norestore"), QStringLiteral("--nodefault"),
            QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipeName)};
}

void throwCurrentOfficeError(const QString& context)
{
    try {
        throw;
    } catch (const css::lang::DisposedException&) {
        // The bridge's own words ("Binary URP bridge disposed during call") tell the user
        // nothing.
        throw Error(context + QStringLiteral(": связь с OpenOffice Calc прервана (программа "
                                             "закрылась или перестала отвечать)"));
    } catch (const css::uno::Exception& error) {
        // The office adds where in its sources it gave up, which is of no use to anyone here.
        static const QRegularExpression sourcePosition(QStringLiteral("(^|\\s+)at\\s+\\S+:\\d+$"));
        const QString detail = toQString(error.Message).remove(sourcePosition).trimmed();
        if (detail.isEmpty())
            throw Error(context + QStringLiteral(": ошибка OpenOffice Calc"));
        throw Error(context + QStringLiteral(": ошибка OpenOffice Calc (") + detail +
                    QLatin1Char(')'));
    }
}

OfficeConnection connectToOffice(const OfficeSettings& settings)
{
    if (!isSafePipeName(settings.pipeName))
        throw Error(QStringLiteral("Недопустимое имя канала связи с OpenOffice Calc: «%1»")
                        .arg(settings.pipeName));
    // The office can go away in the middle of a call; a write into its closed pipe must end
    // that call with an error, not the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    const Reference<css::uno::XComponentContext> local = localContext(settings.program);
    Reference<css::bridge::XUnoUrlResolver> resolver;
    try {
        resolver = css::bridge::UnoUrlResolver::create(local);
    } catch (const css::uno::Exception&) {
        throw Error(officeUnavailableMessage());
    }
    // cppu::bootstrap() would do the same, but waits for ever when the office never answers.
    const rtl::OUString url = toOUString(
        QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(settings.pipeName));
    OfficeConnection connection;
    bool started = false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool nobodyListens = false;
        try {
            const Reference<css::uno::XComponentContext> context(resolver->resolve(url), UNO_QUERY);
            if (context.is()) {
                connection.context = context;
                connection.serviceManager = context->getServiceManager();
                if (connection.serviceManager.is())
                    return connection;
            }
        } catch (const css::connection::NoConnectException&) {
            nobodyListens = true;
        } catch (const css::uno::RuntimeException&) {
            // An office that is still starting or already closing; the next try tells.
        } catch (const css::uno::Exception&) {
            throw Error(officeUnavailableMessage());
        }
        // An office that answers but is not ready yet is waited for, never started twice.
        if (nobodyListens && !started && !settings.program.isEmpty()) {
            started = true;
            if (!startOffice(settings, &connection.startedProcessId))
                throw Error(officeUnavailableMessage());
            waited.restart();
        }
        if (std::chrono::milliseconds(waited.elapsed()) >= settings.startDeadline)
            throw Error(officeUnavailableMessage());
        // A cold start takes seconds: the windows stay painted meanwhile.
        QThread::msleep(static_cast<unsigned long>(retryPause.count()));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace kv
