#include "core/service/HttpTransport.h"

#include <chrono>

#include "core/common/Format.h"
#include "core/service/Curl.h"
#include "core/service/SoapErrors.h"

namespace tresk {

namespace {

// An HTTP proxy given without a port is asked on port 80, as the Windows clients do.
constexpr long kDefaultProxyPort = 80;

using Clock = std::chrono::steady_clock;

struct Receiver {
    size_t limit = 0;
    bool overLimit = false;
    std::chrono::milliseconds stallTimeout{0};
    Clock::time_point lastProgress = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool stalled = false;
    THttpResponse response;
};

// libcurl's own low-speed check averages over several seconds, so the request just sent
// hides a silent server for that long; this counts from the last byte that moved.
int OnProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    auto* receiver = static_cast<Receiver*>(user);
    const Clock::time_point now = Clock::now();
    if (downNow != receiver->lastDown || upNow != receiver->lastUp) {
        receiver->lastDown = downNow;
        receiver->lastUp = upNow;
        receiver->lastProgress = now;
        return 0;
    }
    if (now - receiver->lastProgress < receiver->stallTimeout) return 0;
    receiver->stalled = true;
    return 1;  // makes libcurl abort the transfer
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* receiver = static_cast<Receiver*>(user);
    const size_t bytes = size * count;
    if (receiver->response.body.size() + bytes > receiver->limit) {
        receiver->overLimit = true;
        return 0;  // makes libcurl abort the transfer
    }
    receiver->response.body.append(data, bytes);
    return bytes;
}

// Keeps the reason phrase of the last status line (a proxy's 407 precedes the real answer).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* receiver = static_cast<Receiver*>(user);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t code = line.find(' ');
        const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
        receiver->response.reason.clear();
        if (reason != std::string::npos) {
            receiver->response.reason = line.substr(reason + 1);
            while (!receiver->response.reason.empty() &&
                   (receiver->response.reason.back() == '\r' ||
                    receiver->response.reason.back() == '\n')) {
                receiver->response.reason.pop_back();
            }
        }
    }
    return size * count;
}

template <typename T>
void Set(CURL* handle, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) throw ESoapHttpError(curl_easy_strerror(code));
}

}  // namespace

THttpResponse THttpTransport::Post(const std::string& soapAction, const std::string& body) const {
    // Everything the handle points to is made before it, so it outlives the handle.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Receiver receiver;
    receiver.limit = FLimits.maxResponseBytes;
    receiver.stallTimeout = FLimits.stallTimeout;
    CurlHeaderList headers;
    headers.Add("Content-Type: text/xml; charset=\"utf-8\"");
    headers.Add("SOAPAction: \"" + soapAction + "\"");
    headers.Add("Expect:");  // no waiting for "100 Continue" from servers that never send it
    CurlEasy easy = NewCurlEasy();
    CURL* handle = easy.get();

    Set(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_URL, FURL.c_str());
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_POST, 1L);
    Set(handle, CURLOPT_POSTFIELDS, body.data());
    Set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    Set(handle, CURLOPT_HTTPHEADER, headers.get());
    Set(handle, CURLOPT_PROXY, FProxy.c_str());
    Set(handle, CURLOPT_PROXYPORT, kDefaultProxyPort);
    Set(handle, CURLOPT_NOPROXY, "");  // the file decides, not the environment's no_proxy
    if (!FUserName.empty()) {
        Set(handle, CURLOPT_PROXYUSERNAME, FUserName.c_str());
        Set(handle, CURLOPT_PROXYPASSWORD, FPassword.c_str());
        Set(handle, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FLimits.connectTimeout.count()));
    Set(handle, CURLOPT_NOPROGRESS, 0L);
    Set(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Set(handle, CURLOPT_XFERINFODATA, &receiver);
    Set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FLimits.maxResponseBytes));
    Set(handle, CURLOPT_WRITEFUNCTION, OnBody);
    Set(handle, CURLOPT_WRITEDATA, &receiver);
    Set(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &receiver);

    const CURLcode code = curl_easy_perform(handle);
    if (receiver.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        throw ESoapHttpError(Format("The answer is larger than %d bytes",
                                    static_cast<long long>(FLimits.maxResponseBytes)));
    }
    if (receiver.stalled) {
        throw ESoapHttpError(Format("The transfer stalled: nothing received for %d ms",
                                    static_cast<long long>(FLimits.stallTimeout.count())));
    }
    if (code != CURLE_OK) {
        throw ESoapHttpError(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &receiver.response.status);
    return receiver.response;
}

}  // namespace tresk
