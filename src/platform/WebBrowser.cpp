/*
 * Hands an address to the installed interceptor if there is one, otherwise to the desktop's URL
 * handler; setter and opener share one function-local static.
 */
#include "platform/WebBrowser.h"

#include <QDesktopServices>

namespace kv {
namespace {

BrowserInterceptor& interceptor()
{
    static BrowserInterceptor installed;
    return installed;
}

} // namespace

void openInBrowser(const QUrl& address)
{
    if (const BrowserInterceptor current = interceptor()) {
        current(address);
        return;
    }
    QDesktopServices::openUrl(address);
}

void setBrowserInterceptor(BrowserInterceptor interceptor)
{
    // The parameter hides the function of the same name, hence the qualified call.
    kv::interceptor() = std::move(interceptor);
}

} // namespace kv
