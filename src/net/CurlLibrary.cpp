#include "net/CurlLibrary.h"

#include "platform/Error.h"
#include "platform/SystemLibrary.h"

#include <optional>

namespace kv {
namespace {

// libcurl's file as the system's package installs it, and the package that brings it.
#if defined(Q_OS_WIN)
const QStringList kFiles{QStringLiteral("libcurl-x64.dll"), QStringLiteral("libcurl.dll")};
const QString kAdvice = QStringLiteral("Переустановите программу.");
#else
const QStringList kFiles{QStringLiteral("libcurl.so.4")};
const QString kAdvice = QStringLiteral("Установите пакет libcurl4.");
#endif
const SystemLibraryName kLibrary{
    QStringLiteral("libcurl"), kFiles,
    QStringLiteral("обновление прайс-листа и отправка почты недоступны."), kAdvice};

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

CurlFunctions load()
{
    SystemLibrary library(kLibrary, fileForTests());
    CurlFunctions f;
    library.resolve("curl_global_init", f.globalInit);
    library.resolve("curl_easy_init", f.easyInit);
    library.resolve("curl_easy_cleanup", f.easyCleanup);
    library.resolve("curl_easy_setopt", f.easySetopt);
    library.resolve("curl_easy_getinfo", f.easyGetinfo);
    library.resolve("curl_multi_init", f.multiInit);
    library.resolve("curl_multi_cleanup", f.multiCleanup);
    library.resolve("curl_multi_add_handle", f.multiAddHandle);
    library.resolve("curl_multi_remove_handle", f.multiRemoveHandle);
    library.resolve("curl_multi_perform", f.multiPerform);
    library.resolve("curl_multi_info_read", f.multiInfoRead);
    library.resolve("curl_multi_poll", f.multiPoll);
    library.resolve("curl_slist_append", f.slistAppend);
    library.resolve("curl_slist_free_all", f.slistFreeAll);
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
