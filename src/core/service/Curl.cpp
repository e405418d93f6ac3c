/*
 * Sets up libcurl's global state once and makes its easy handles and header lists, turning each
 * libcurl failure into an exception.
 */
#include "core/service/Curl.h"

#include <mutex>
#include <new>

#include "platform/Exception.h"

namespace tresk {

void EnsureCurlInitialised() {
    static std::once_flag once;
    // If initialisation throws, call_once leaves the flag unset, so the next call tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw Exception("libcurl could not be initialised");
        }
    });
}

CurlEasy NewCurlEasy() {
    EnsureCurlInitialised();
    CurlEasy handle(curl_easy_init());
    if (!handle) throw Exception("libcurl could not create a transfer handle");
    return handle;
}

void CurlHeaderList::Add(const std::string& header) {
    curl_slist* grown = curl_slist_append(list_, header.c_str());
    if (!grown) throw std::bad_alloc();
    list_ = grown;
}

}  // namespace tresk
