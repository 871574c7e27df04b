#pragma once

class QCoreApplication;

namespace kv {

// Loads Qt's own texts (the system's reasons in file errors, the edit fields' context menus)
// in the user's language. Returns false where no translation is installed; the texts then
// stay in English.
bool installQtTranslations(QCoreApplication& application);

} // namespace kv
