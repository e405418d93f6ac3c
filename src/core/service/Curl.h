// Owning wrappers for libcurl's handles and its one-time global set-up.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tresk {

// curl_global_init, once per process, before the first handle is made.
void EnsureCurlInitialised();

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A new easy handle (after the global set-up); raises when libcurl cannot make one.
CurlEasy NewCurlEasy();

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

}  // namespace tresk
