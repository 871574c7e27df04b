#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

namespace kv {

// A system library the program loads at its first use rather than at start, and what the user
// is told when it cannot be had.
struct SystemLibraryName
{
    QString title;     // as the messages name it: "libcurl"
    QStringList files; // the files to try, in order, as the system's package installs them
    QString unavailable; // what cannot be done without it: "выгрузка в MSExcel недоступна."
    QString advice; // how to get it: "Установите пакет libxlsxwriter4."
};

// The library loaded, its functions resolved by name. It stays loaded to the end of the program
// (QLibrary unloads only when told to), so the functions resolved stay valid.
class SystemLibrary
{
public:
    // Loads the first of the name's files that loads, or only fileOverride when it is not
    // empty. Throws Error "Не удалось загрузить библиотеку … (files): unavailable advice".
    SystemLibrary(const SystemLibraryName& name, const QString& fileOverride);

    // Throws Error "Библиотека … не подходит, в ней нет функции symbol: …" when it is missing.
    template <typename Function> void resolve(const char* symbol, Function& function)
    {
        function = reinterpret_cast<Function>(resolveSymbol(symbol));
    }

private:
    QFunctionPointer resolveSymbol(const char* symbol);

    const SystemLibraryName& m_name;
    QLibrary m_library;
};

} // namespace kv
