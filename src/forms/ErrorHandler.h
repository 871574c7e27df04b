#pragma once

#include <QString>
#include <concepts>
#include <exception>
#include <utility>

namespace kv {

// The application's default handler: shows the error's text and returns, so the event loop
// goes on. Unknown exceptions get a generic Russian text.
void reportError(const QString& text) noexcept;
void reportException(std::exception_ptr error) noexcept;

// Every event handler runs through this guard: an exception ends the handler, reaches the
// default handler and never crosses Qt's event loop. The constraint lets QObject::connect see
// how many of a signal's arguments the handler takes.
template <typename Handler> auto guarded(Handler handler)
{
    return [handler = std::move(handler)](
        auto&&... args) requires std::invocable<const Handler&, decltype(args)...>
    {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            reportException(std::current_exception());
        }
    };
}

// Runs a body once through the guard; returns false when it failed.
template <typename Body> bool runGuarded(Body&& body)
{
    try {
        body();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace kv
