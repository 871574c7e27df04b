#pragma once

#include <QUrl>
#include <functional>

namespace kv {

// Opens a web address in the user's browser. Whether a browser starts is not looked at: when
// none does, nothing is reported and the program carries on.
void openInBrowser(const QUrl& address);

// Tests see the addresses instead: while an interceptor is installed no browser is started.
using BrowserInterceptor = std::function<void(const QUrl&)>;
void setBrowserInterceptor(BrowserInterceptor interceptor); // empty function: real browser

} // namespace kv
