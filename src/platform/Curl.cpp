/*
 * Runs libcurl's global set-up once through call_once before any easy or multi handle is made, and
 * turns each set-up failure into an ETransferError of kind Other.
 */
#include "platform/Curl.h"

#include <mutex>
#include <new>

#include "platform/TransferError.h"

namespace tresk::platform {

namespace {

[[noreturn]] void SetupFailed(const std::string& what) {
    throw ETransferError(TransferFailure::Other, "libcurl could not " + what);
}

}  // namespace

void EnsureCurlInitialised() {
    static std::once_flag once;
    // A throw from the lambda leaves the once_flag unset, so the next call tries curl_global_init
    // again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) SetupFailed("be initialised");
    });
}

CurlEasy NewCurlEasy() {
    EnsureCurlInitialised();
    CurlEasy handle(curl_easy_init());
    if (!handle) SetupFailed("create a transfer handle");
    return handle;
}

CurlMulti NewCurlMulti() {
    EnsureCurlInitialised();
    CurlMulti handle(curl_multi_init());
    if (!handle) SetupFailed("create a multi handle");
    return handle;
}

CurlMultiAttachment::CurlMultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    const CURLMcode code = curl_multi_add_handle(multi, easy);
    if (code != CURLM_OK)
        SetupFailed(std::string("start a transfer: ") + curl_multi_strerror(code));
}

void CurlHeaderList::Add(const std::string& header) {
    // Kept in a temporary because a failed append returns null, and list_ must still hold the old
    // list for the destructor.
    curl_slist* grown = curl_slist_append(list_, header.c_str());
    if (!grown) throw std::bad_alloc();
    list_ = grown;
}

}  // namespace tresk::platform
