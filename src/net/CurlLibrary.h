#pragma once

// libcurl is not linked: it comes into the program, with its TLS and other libraries, only at
// the first transfer, so the start does not pay for it. Its headers give the types and constants;
// the functions are the ones below, resolved from the loaded library.

#include <QString>

#include <curl/curl.h>

#include <type_traits>

namespace kv {

// The functions of libcurl the program calls, each of its own exact type (setopt and getinfo are
// variadic: calls go through pointers of that variadic type).
struct CurlFunctions
{
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// libcurl's functions, loaded at the first call and initialised (curl_global_init) before any
// other is called. Call it on the UI thread. Throws Error with a Russian message for a missing
// library, one without a function the program needs or one that does not initialise; the next
// call tries again (the library may have been installed meanwhile).
const CurlFunctions& curlLibrary();

// Where the next load looks instead of libcurl's own files; empty: libcurl's again. For the tests
// that try a machine without libcurl. The functions loaded before are forgotten, not unloaded.
void setCurlLibraryFileForTests(const QString& file);

// curl_easy_setopt with the argument type checked against the option's kind: a variadic call
// does not convert, and libcurl reads exactly a long for a number, a curl_off_t for the *_LARGE
// options and a pointer for the rest (a string, a list, a blob, a callback or its data).
template <CURLoption option, typename Value> CURLcode setOption(CURL* easy, Value value)
{
    constexpr int kind = option / 10000 * 10000;
    if constexpr (kind == CURLOPTTYPE_LONG)
        static_assert(std::is_same_v<Value, long>, "a number option takes a long");
    else if constexpr (kind == CURLOPTTYPE_OFF_T)
        static_assert(std::is_same_v<Value, curl_off_t>, "a *_LARGE option takes a curl_off_t");
    else if constexpr (kind == CURLOPTTYPE_FUNCTIONPOINT)
        static_assert(std::is_function_v<std::remove_pointer_t<Value>>,
                      "a callback option takes a function pointer");
    else
        static_assert(std::is_pointer_v<Value>, "this option takes a pointer");
    return curlLibrary().easySetopt(easy, option, value);
}

// curl_easy_getinfo with the target checked against the information's kind.
template <CURLINFO info, typename Value> CURLcode getInfo(CURL* easy, Value* value)
{
    constexpr int kind = info & CURLINFO_TYPEMASK;
    if constexpr (kind == CURLINFO_LONG)
        static_assert(std::is_same_v<Value, long>, "this information is a long");
    else if constexpr (kind == CURLINFO_OFF_T)
        static_assert(std::is_same_v<Value, curl_off_t>, "this information is a curl_off_t");
    else
        static_assert(kind == CURLINFO_LONG, "add the check of this kind of information");
    return curlLibrary().easyGetinfo(easy, info, value);
}

} // namespace kv
