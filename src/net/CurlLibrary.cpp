#include "net/CurlLibrary.h"

#include "platform/Error.h"

#include <QLibrary>
#include <QStringList>

#include <optional>

namespace kv {
namespace {

// libcurl's file as the system's package installs it, and the package that brings it.
#if defined(Q_OS_WIN)
const QStringList kLibraryFiles{QStringLiteral("libcurl-x64.dll"), QStringLiteral("libcurl.dll")};
const QString kPackageAdvice = QStringLiteral("Переустановите программу.");
#else
const QStringList kLibraryFiles{QStringLiteral("libcurl.so.4")};
const QString kPackageAdvice = QStringLiteral("Установите пакет libcurl4.");
#endif

const QString kUnavailable = QStringLiteral("обновление прайс-листа и отправка почты недоступны.");

QString& fileForTests()
{
    static QString file;
    return file;
}

std::optional<CurlFunctions>& loaded()
{
    static std::optional<CurlFunctions> functions;
    return functions;
}

// The library stays loaded to the end (QLibrary unloads only when told to): transfers and
// their connections live on in it.
void openLibrary(QLibrary& library)
{
    const QStringList files =
        fileForTests().isEmpty() ? kLibraryFiles : QStringList{fileForTests()};
    for (const QString& file : files) {
        library.setFileName(file);
        if (library.load())
            return;
    }
    // The system's text names what is missing for whoever looks at the terminal.
    qWarning("%s", qPrintable(library.errorString()));
    throw Error(QStringLiteral("Не удалось загрузить библиотеку libcurl (%1): ")
                    .arg(files.join(QStringLiteral(", "))) +
                kUnavailable + QLatin1Char(' ') + kPackageAdvice);
}

template <typename Function> void resolve(QLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function)
        throw Error(QStringLiteral("Библиотека libcurl (%1) не подходит, в ней нет функции %2: ")
                        .arg(library.fileName(), QLatin1String(name)) +
                    kUnavailable + QLatin1Char(' ') + kPackageAdvice);
}

CurlFunctions load()
{
    QLibrary library;
    openLibrary(library);
    CurlFunctions f;
    resolve(library, "curl_global_init", f.globalInit);
    resolve(library, "curl_easy_init", f.easyInit);
    resolve(library, "curl_easy_cleanup", f.easyCleanup);
    resolve(library, "curl_easy_setopt", f.easySetopt);
    resolve(library, "curl_easy_getinfo", f.easyGetinfo);
    resolve(library, "curl_multi_init", f.multiInit);
    resolve(library, "curl_multi_cleanup", f.multiCleanup);
    resolve(library, "curl_multi_add_handle", f.multiAddHandle);
    resolve(library, "curl_multi_remove_handle", f.multiRemoveHandle);
    resolve(library, "curl_multi_perform", f.multiPerform);
    resolve(library, "curl_multi_info_read", f.multiInfoRead);
    resolve(library, "curl_multi_poll", f.multiPoll);
    resolve(library, "curl_slist_append", f.slistAppend);
    resolve(library, "curl_slist_free_all", f.slistFreeAll);
    // Before any other call, once: it counts its calls, so a library loaded again after a
    // test's change of file is initialised once more and stays so.
    if (f.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Error(QStringLiteral("Не удалось подготовить сетевой обмен: библиотека libcurl "
                                   "не запускается."));
    return f;
}

} // namespace

const CurlFunctions& curlLibrary()
{
    std::optional<CurlFunctions>& functions = loaded();
    if (!functions)
        functions = load();
    return *functions;
}

void setCurlLibraryFileForTests(const QString& file)
{
    fileForTests() = file;
    loaded().reset();
}

} // namespace kv
