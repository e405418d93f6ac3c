// The transfers running at once on one channel, their shared rate ceiling, and the loop that
// moves them all while one of them is awaited; for Transfer and TransferAhead only.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/Curl.h"
#include "platform/RateGate.h"
#include "platform/Transfer.h"

namespace tresk::platform::detail {

// One ceiling for every capped transfer of a channel while any of them runs, so that
// transfers side by side stay below it together; it opens anew (with its burst) when the
// first of them starts after none ran.
class SharedGate {
public:
    void Join(uint64_t bytesPerSecond, uint64_t burstBytes);
    void Leave();
    RateGate::Clock::time_point AllowedAt(uint64_t moreBytes) const;
    void Took(uint64_t bytes) { taken_ += bytes; }
    // A number for a piece held back now, higher than any before: the pieces go on in
    // this order, so that no transfer starves another.
    uint64_t NextHold() { return ++holds_; }

private:
    std::optional<RateGate> gate_;
    uint64_t taken_ = 0;  // body bytes of all its transfers since it opened
    int users_ = 0;
    uint64_t holds_ = 0;
};

// What the callbacks of one transfer share with the loop that drives it.
struct Receiver {
    Receiver(const TransferRequest& forRequest, const TransferHandlers* withHandlers)
        : request(forRequest), handlers(withHandlers) {}

    const TransferRequest& request;
    const TransferHandlers* handlers;  // replaced when another owner takes the transfer over
    long status = 0;                   // of the last status line seen
    std::string reason;
    uint64_t headerBytes = 0;
    uint64_t bodyBytesSeen = 0;            // also those refused
    uint64_t bodyBytes = 0;                // taken by the sink
    std::vector<std::string> headerLines;  // of the last answer
    bool answerTold = false;
    // With a rate ceiling: the channel's gate, and the piece held back until it allows it.
    SharedGate* gate = nullptr;
    uint64_t heldBack = 0;
    uint64_t heldAs = 0;  // its place among the pieces held back
    bool refusedStatus = false;
    bool overCap = false;
    std::exception_ptr handlerFailure;
};

// A transfer attached to its channel's multi handle for the life of this object, on an easy
// handle of the channel's. Holds everything libcurl points to while it runs.
class Running {
public:
    Running(TransferChannel::Handles& channel, CURL* easy, TransferRequest request,
            const TransferHandlers* handlers);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    CURL* Easy() const { return easy_; }
    const TransferRequest& Request() const { return request_; }
    Receiver& State() { return receiver_; }
    bool Ended() const { return ended_; }
    void End(CURLcode result);
    // The answer, or the ETransferError its end means (the rules of RunTransfer).
    TransferResponse Outcome();

private:
    void LeaveGate();

    TransferChannel::Handles& channel_;
    CURL* easy_;
    TransferRequest request_;
    CurlHeaderList headers_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    Receiver receiver_;
    bool ended_ = false;
    bool gated_ = false;
    CURLcode result_ = CURLE_OK;
    std::optional<CurlMultiAttachment> attachment_;
};

// The text of what a handler threw.
std::string MessageOf(const std::exception_ptr& failure);

// Moves every transfer of the channel as far as it can without waiting.
void Perform(TransferChannel::Handles& channel);
// Moves every transfer of the channel until awaited has ended, asking handlers.abort and
// watching awaited's stall limits at least every poll interval, from this call on.
void DriveUntil(TransferChannel::Handles& channel, Running& awaited,
                const TransferHandlers& handlers);

}  // namespace tresk::platform::detail

namespace tresk::platform {

struct TransferChannel::Handles {
    // The multi handle holds the connections an ended transfer leaves open; the easy
    // handle keeps the name and TLS session caches.
    CurlMulti multi = NewCurlMulti();
    CurlEasy easy = NewCurlEasy();
    // Easy handles of transfers run ahead, kept for the next ones.
    std::vector<CurlEasy> spare;
    std::vector<detail::Running*> running;
    detail::SharedGate gate;
};

}  // namespace tresk::platform
