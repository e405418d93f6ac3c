// Owning wrappers for libcurl's handles and its one-time global set-up.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tresk::platform {

// curl_global_init, once per process, before the first handle is made.
void EnsureCurlInitialised();

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// New handles (after the global set-up); raise when libcurl cannot make one.
CurlEasy NewCurlEasy();
CurlMulti NewCurlMulti();

// An easy handle added to a multi handle for the life of this object; made after both
// handles, so it is removed before either is cleaned up.
class CurlMultiAttachment {
public:
    CurlMultiAttachment(CURLM* multi, CURL* easy);
    ~CurlMultiAttachment() { curl_multi_remove_handle(multi_, easy_); }
    CurlMultiAttachment(const CurlMultiAttachment&) = delete;
    CurlMultiAttachment& operator=(const CurlMultiAttachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList() { curl_slist_free_all(list_); }
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    void Add(const std::string& header);
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

}  // namespace tresk::platform
