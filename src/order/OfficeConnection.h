#pragma once

#include <QString>
#include <QStringList>

#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <chrono>
#include <utility>

namespace kv {

// How the office suite is reached: a running office listening on a named pipe, started when
// none answers.
struct OfficeSettings
{
    QString pipeName;
    // The office to start when nobody answers on the pipe; empty: only connect, never start.
    QString program;
    QStringList arguments;
    // How long to wait for a started office to answer (a cold start takes seconds).
    std::chrono::milliseconds startDeadline{0};
};

// The per-user pipe and an invisible office that listens on it; what the program uses.
OfficeSettings defaultOfficeSettings();
// The arguments that start an office without a window of its own, listening on the pipe.
QStringList officeStartArguments(const QString& pipeName);

struct OfficeConnection
{
    css::uno::Reference<css::uno::XComponentContext> context;
    css::uno::Reference<css::lang::XMultiComponentFactory> serviceManager;
    // The office this connection started (its launcher process), 0 when one was running.
    qint64 startedProcessId = 0;
};

// Connects to the office on the settings' pipe, starting it detached (it outlives the
// program, keeping the documents the user sees) when nobody answers, and retrying until the
// deadline. Throws Error "Невозможно поднять com-сервер ..." when no office can be had.
OfficeConnection connectToOffice(const OfficeSettings& settings);

// The error text when the office cannot be reached.
QString officeUnavailableMessage();

// Both are UTF-16, so the texts pass unchanged.
inline rtl::OUString toOUString(const QString& text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.constData()),
                         static_cast<sal_Int32>(text.size()));
}
inline QString toQString(const rtl::OUString& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getStr()), text.getLength());
}

// Called while a UNO exception is being handled: throws Error with our context (Russian, says
// what was being done) and the reason in Russian, the office's own words added where they say
// more than that.
[[noreturn]] void throwCurrentOfficeError(const QString& context);

// Runs calls into the office. A UNO exception is no std::exception: past this point nothing
// would catch it but std::terminate, so every one becomes Error here.
template <typename Call> decltype(auto) officeCall(const QString& context, Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (const css::uno::Exception&) {
        throwCurrentOfficeError(context);
    }
}

} // namespace kv
