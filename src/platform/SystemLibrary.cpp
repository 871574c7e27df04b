/*
 * Tries a library's file names in turn until one loads, then looks up functions in it by name.
 * Either failure throws an Error that ends with what is unavailable and how to get the library.
 */
#include "platform/SystemLibrary.h"

#include "platform/Error.h"

namespace kv {

// The name is kept by reference and read again by resolveSymbol, so it has to outlive this object.
SystemLibrary::SystemLibrary(const SystemLibraryName& name, const QString& fileOverride)
    : m_name(name)
{
    const QStringList files = fileOverride.isEmpty() ? name.files : QStringList{fileOverride};
    for (const QString& file : files) {
        m_library.setFileName(file);
        if (m_library.load())
            return;
    }
    // The system's text names what is missing for whoever looks at the terminal.
    qWarning("%s", qPrintable(m_library.errorString()));
    throw Error(QStringLiteral("Не удалось загрузить библиотеку %1 (%2): ")
                    .arg(name.title, files.join(QStringLiteral(", "))) +
                name.unavailable + QLatin1Char(' ') + name.advice);
}

QFunctionPointer SystemLibrary::resolveSymbol(const char* symbol)
{
    const QFunctionPointer function = m_library.resolve(symbol);
    if (!function)
        throw Error(QStringLiteral("Библиотека %1 (%2) не подходит, в ней нет функции %3: ")
                        .arg(m_name.title, m_library.fileName(), QLatin1String(symbol)) +
                    m_name.unavailable + QLatin1Char(' ') + m_name.advice);
    return function;
}

} // namespace kv
