#pragma once

#include <QString>

namespace kv {

// The distributor's website (WebSite of the installation settings in DataDir) in the user's
// browser. Only http:// and https:// addresses go to the desktop; a missing or other WebSite
// throws Error naming kvaltor.ini and the key, since that is the installation's fault and no
// browser could help. Whether a browser starts is not looked at.
void openWebSite(const QString& dataDir);
// The same with "/?page=order" after the address.
void openOrderPage(const QString& dataDir);

} // namespace kv
