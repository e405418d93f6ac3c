#include "platform/TransferRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/Text.h"
#include "platform/TransferError.h"
#include "platform/TransferWatch.h"

namespace tresk::platform::detail {

namespace {

// An HTTP proxy given without a port is asked on port 80, as the Windows clients do.
constexpr long kDefaultProxyPort = 80;

// libcurl's default of 16 KiB costs a receive, a write and a poll per 16 KiB: on a fast
// link those calls, not the bytes, set the pace of a large download.
constexpr long kReceiveBufferBytes = 256 * 1024;

// Under a rate ceiling a read takes a tenth of a second's bytes, so that the pauses
// between them are short and no burst goes down a thin line.
long ReceiveBufferBytes(const TransferLimits& limits) {
    constexpr uint64_t kSmallest = 1024;
    if (limits.maxReceiveBytesPerSecond == 0) return kReceiveBufferBytes;
    return static_cast<long>(
        std::clamp<uint64_t>(limits.maxReceiveBytesPerSecond / 10, kSmallest, kReceiveBufferBytes));
}

// A name that does not resolve, or a network the system has no route to, says that this
// computer is not connected; a server that refuses or does not answer says nothing of that.
bool NetworkMissing(CURL* easy, CURLcode result) {
    if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) return true;
    if (result != CURLE_COULDNT_CONNECT) return false;
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    return osError == ENETUNREACH || osError == ENETDOWN;
}

bool HasScheme(std::string_view url, std::string_view scheme) {
    return url.size() > scheme.size() && url[scheme.size()] == ':' &&
           LowerCase(url.substr(0, scheme.size())) == scheme;
}

void TrimLineEnd(std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

// Keeps code and reason of the last status line (a redirect or a proxy's 407 precedes the
// real answer).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    const size_t bytes = size * count;
    receiver.headerBytes += bytes;
    const std::string_view line(data, bytes);
    if (line.substr(0, 5) != "HTTP/") {
        std::string header(line);
        TrimLineEnd(header);
        if (!header.empty()) receiver.headerLines.push_back(std::move(header));
        return bytes;
    }
    receiver.headerLines.clear();
    const size_t code = line.find(' ');
    if (code == std::string_view::npos) return bytes;
    const size_t reason = line.find(' ', code + 1);
    receiver.status = std::strtol(std::string(line.substr(code + 1, 3)).c_str(), nullptr, 10);
    receiver.reason = reason == std::string_view::npos ? "" : std::string(line.substr(reason + 1));
    TrimLineEnd(receiver.reason);
    return bytes;
}

// Returning fewer bytes than offered makes libcurl end the transfer; a piece that comes
// before the rate ceiling allows it is paused, and libcurl offers it again once the
// transfer loop lets it go on.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    const size_t bytes = size * count;
    if (receiver.gate && receiver.gate->AllowedAt(bytes) > RateGate::Clock::now()) {
        receiver.heldBack = bytes;
        receiver.heldAs = receiver.gate->NextHold();
        return CURL_WRITEFUNC_PAUSE;
    }
    receiver.bodyBytesSeen += bytes;
    if (receiver.request.requireOk && receiver.status != 200) {
        receiver.refusedStatus = true;
        return 0;
    }
    if (receiver.bodyBytes + bytes > receiver.request.limits.maxBodyBytes) {
        receiver.overCap = true;
        return 0;
    }
    try {
        const TransferHandlers& handlers = *receiver.handlers;
        if (!receiver.answerTold && handlers.answer) {
            handlers.answer(receiver.status, receiver.headerLines);
        }
        receiver.answerTold = true;
        if (handlers.sink) handlers.sink(std::string_view(data, bytes));
        receiver.bodyBytes += bytes;
        if (receiver.gate) receiver.gate->Took(bytes);
        if (handlers.progress) handlers.progress(receiver.bodyBytes);
    } catch (...) {
        receiver.handlerFailure = std::current_exception();
        return 0;
    }
    return bytes;
}

template <typename T>
void Set(CURL* handle, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) throw ETransferError(TransferFailure::Other, curl_easy_strerror(code));
}

void SetProxy(CURL* handle, const TransferProxy& proxy) {
    switch (proxy.kind) {
        case TransferProxy::Kind::None:
            Set(handle, CURLOPT_PROXY, "");  // also no proxy from the environment
            return;
        case TransferProxy::Kind::Server:
            Set(handle, CURLOPT_PROXY, proxy.server.c_str());
            Set(handle, CURLOPT_PROXYPORT, kDefaultProxyPort);
            Set(handle, CURLOPT_NOPROXY, "");  // the settings decide, not the environment
            break;
        case TransferProxy::Kind::Environment:
            break;
    }
    if (!proxy.userName.empty()) {
        Set(handle, CURLOPT_PROXYUSERNAME, proxy.userName.c_str());
        Set(handle, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        Set(handle, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
}

// Everything the handle points to (request, headers, receiver, error buffer) outlives it.
void Configure(CURL* handle, const TransferRequest& request, const CurlHeaderList& headers,
               Receiver& receiver, char* errorBuffer) {
    const TransferLimits& limits = request.limits;
    Set(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_URL, request.url.c_str());
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // What began under a verified certificate stays under one: a redirect to http would
    // hand the rest of the transfer to whoever sits on the path, unchecked.
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR,
        HasScheme(request.url, "https") ? "https" : "http,https");
    Set(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    Set(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    if (request.method == TransferMethod::Post) {
        Set(handle, CURLOPT_POST, 1L);
        Set(handle, CURLOPT_POSTFIELDS, request.body.data());
        Set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        Set(handle, CURLOPT_HTTPGET, 1L);
    }
    Set(handle, CURLOPT_HTTPHEADER, headers.get());
    SetProxy(handle, request.proxy);
    Set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) Set(handle, CURLOPT_CAINFO, request.caFile.c_str());
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    Set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    Set(handle, CURLOPT_BUFFERSIZE, ReceiveBufferBytes(limits));
    Set(handle, CURLOPT_WRITEFUNCTION, OnBody);
    Set(handle, CURLOPT_WRITEDATA, &receiver);
    Set(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &receiver);
}

uint64_t BytesMoved(CURL* handle, const Receiver& receiver) {
    curl_off_t sent = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    return receiver.headerBytes + receiver.bodyBytesSeen + static_cast<uint64_t>(sent);
}

bool AbortAsked(const TransferHandlers& handlers) {
    if (!handlers.abort) return false;
    try {
        return handlers.abort();
    } catch (...) {
        throw ETransferError(TransferFailure::Other, MessageOf(std::current_exception()));
    }
}

// Pieces held back by the rate ceiling go on once their time has come; until then the
// loop waits no longer than the earliest of them.
std::chrono::milliseconds ReleaseHeldBack(TransferChannel::Handles& channel,
                                          std::chrono::milliseconds wait) {
    // Copied: a piece let go reaches its sink, which must not see the list change under it.
    std::vector<Running*> running = channel.running;
    std::sort(running.begin(), running.end(),
              [](Running* a, Running* b) { return a->State().heldAs < b->State().heldAs; });
    for (Running* transfer : running) {
        Receiver& receiver = transfer->State();
        if (receiver.heldBack == 0) continue;
        const auto due = receiver.gate->AllowedAt(receiver.heldBack);
        const auto now = RateGate::Clock::now();
        if (due > now) {
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
            continue;
        }
        receiver.heldBack = 0;
        const CURLcode resumed = curl_easy_pause(transfer->Easy(), CURLPAUSE_CONT);
        if (resumed != CURLE_OK) {
            throw ETransferError(TransferFailure::Other, curl_easy_strerror(resumed));
        }
        wait = std::chrono::milliseconds(0);
    }
    return wait;
}

std::optional<std::chrono::milliseconds> TimeLimit(const TransferLimits& limits) {
    return TransferTimeLimit(limits.connectTimeout, limits.maxBodyBytes, limits.floorBytesPerSecond,
                             limits.timeLimitGrace);
}

void CheckWatch(TransferWatch& watch, Running& awaited) {
    const TransferLimits& limits = awaited.Request().limits;
    switch (
        watch.Observe(BytesMoved(awaited.Easy(), awaited.State()), TransferWatch::Clock::now())) {
        case TransferWatch::Verdict::Silent:
            throw ETransferError(TransferFailure::Transport,
                                 "The transfer stalled: nothing received for " +
                                     std::to_string(limits.stallTimeout.count()) + " ms");
        case TransferWatch::Verdict::TooSlow:
            throw ETransferError(
                TransferFailure::Transport,
                "The transfer stalled: slower than " + std::to_string(limits.floorBytesPerSecond) +
                    " bytes per second over " + std::to_string(limits.floorWindow.count()) + " ms");
        case TransferWatch::Verdict::Overdue:
            throw ETransferError(TransferFailure::Transport,
                                 "The transfer took too long: more than " +
                                     std::to_string(TimeLimit(limits)->count()) +
                                     " ms for at most " + std::to_string(limits.maxBodyBytes) +
                                     " bytes at " + std::to_string(limits.floorBytesPerSecond) +
                                     " bytes per second");
        case TransferWatch::Verdict::Moving:
            break;
    }
}

}  // namespace

std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void SharedGate::Join(uint64_t bytesPerSecond, uint64_t burstBytes) {
    if (users_++ > 0) return;
    gate_.emplace(bytesPerSecond, burstBytes, RateGate::Clock::now());
    taken_ = 0;
}

void SharedGate::Leave() {
    if (--users_ == 0) gate_.reset();
}

RateGate::Clock::time_point SharedGate::AllowedAt(uint64_t moreBytes) const {
    return gate_->AllowedAt(taken_ + moreBytes);
}

Running::Running(TransferChannel::Handles& channel, CURL* easy, TransferRequest request,
                 const TransferHandlers* handlers)
    : channel_(channel), easy_(easy), request_(std::move(request)), receiver_(request_, handlers) {
    for (const auto& header : request_.headers) headers_.Add(header);
    // No waiting for a "100 Continue" from servers that never send it.
    if (request_.method == TransferMethod::Post) headers_.Add("Expect:");
    // Nothing of an earlier transfer's options (a body, a proxy, a rate) carries over; the
    // connections and caches do.
    curl_easy_reset(easy_);
    try {
        Configure(easy_, request_, headers_, receiver_, errorBuffer_);
        attachment_.emplace(channel_.multi.get(), easy_);
    } catch (...) {
        curl_easy_reset(easy_);
        throw;
    }
    channel_.running.push_back(this);
    const uint64_t rate = request_.limits.maxReceiveBytesPerSecond;
    if (rate > 0) {
        channel_.gate.Join(rate, static_cast<uint64_t>(ReceiveBufferBytes(request_.limits)));
        gated_ = true;
        receiver_.gate = &channel_.gate;
    }
}

// Reset once detached, so that the kept handle points to none of this transfer's buffers.
Running::~Running() {
    attachment_.reset();
    LeaveGate();
    std::erase(channel_.running, this);
    curl_easy_reset(easy_);
}

void Running::LeaveGate() {
    if (!gated_) return;
    gated_ = false;
    receiver_.gate = nullptr;
    receiver_.heldBack = 0;
    channel_.gate.Leave();
}

void Running::End(CURLcode result) {
    ended_ = true;
    result_ = result;
    LeaveGate();
}

TransferResponse Running::Outcome() {
    if (receiver_.handlerFailure) {
        throw ETransferError(TransferFailure::Other, MessageOf(receiver_.handlerFailure));
    }
    if (receiver_.refusedStatus) {
        throw ETransferError::HttpStatus(receiver_.status, receiver_.reason);
    }
    if (receiver_.overCap || result_ == CURLE_FILESIZE_EXCEEDED) {
        // libcurl forgets the announced size when it refuses it; the header line stays.
        const std::string length = HeaderValue(receiver_.headerLines, "Content-Length");
        char* end = nullptr;
        const long long announced = std::strtoll(length.c_str(), &end, 10);
        throw ETransferError::OverCap(request_.limits.maxBodyBytes,
                                      !length.empty() && *end == '\0' ? announced : -1,
                                      receiver_.bodyBytesSeen - receiver_.bodyBytes);
    }
    if (result_ != CURLE_OK) {
        const std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result_);
        if (NetworkMissing(easy_, result_)) throw ETransferError::NoNetwork(detail);
        const std::string location = HeaderValue(receiver_.headerLines, "Location");
        if (result_ == CURLE_UNSUPPORTED_PROTOCOL && HasScheme(request_.url, "https") &&
            HasScheme(location, "http")) {
            throw ETransferError(TransferFailure::Transport,
                                 "The server redirected an https transfer to http, which is "
                                 "refused: " +
                                     location);
        }
        if (result_ == CURLE_PEER_FAILED_VERIFICATION || result_ == CURLE_SSL_CACERT_BADFILE) {
            throw ETransferError(TransferFailure::Transport,
                                 "The server's certificate is not trusted: " + detail);
        }
        throw ETransferError(TransferFailure::Transport, detail);
    }
    TransferResponse response;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &response.status);
    response.reason = receiver_.reason;
    response.bodyBytes = receiver_.bodyBytes;
    response.headers = receiver_.headerLines;
    if (request_.requireOk && response.status != 200) {
        throw ETransferError::HttpStatus(response.status, response.reason);
    }
    return response;
}

void Perform(TransferChannel::Handles& channel) {
    int running = 0;
    const CURLMcode state = curl_multi_perform(channel.multi.get(), &running);
    if (state != CURLM_OK) throw ETransferError(TransferFailure::Other, curl_multi_strerror(state));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(channel.multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        for (Running* transfer : channel.running) {
            if (transfer->Easy() == message->easy_handle) transfer->End(message->data.result);
        }
    }
}

void DriveUntil(TransferChannel::Handles& channel, Running& awaited,
                const TransferHandlers& handlers) {
    const TransferLimits& limits = awaited.Request().limits;
    TransferWatch watch(limits.stallTimeout, limits.floorBytesPerSecond, limits.floorWindow,
                        TimeLimit(limits), TransferWatch::Clock::now());
    for (;;) {
        Perform(channel);
        if (awaited.Ended()) return;
        if (AbortAsked(handlers)) throw ETransferError::Aborted();
        CheckWatch(watch, awaited);
        const auto wait = ReleaseHeldBack(channel, limits.pollInterval);
        const CURLMcode state = curl_multi_poll(channel.multi.get(), nullptr, 0,
                                                static_cast<int>(wait.count()), nullptr);
        if (state != CURLM_OK) {
            throw ETransferError(TransferFailure::Other, curl_multi_strerror(state));
        }
    }
}

}  // namespace tresk::platform::detail
