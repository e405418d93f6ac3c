#include "platform/TransferAhead.h"

#include <exception>

#include "platform/TransferError.h"
#include "platform/TransferRun.h"

namespace tresk::platform {

namespace {

// Easy handles kept beyond these are freed: a run has no more transfers ahead at once.
constexpr size_t kSpareHandles = 8;

CurlEasy BorrowEasy(TransferChannel::Handles& channel) {
    if (channel.spare.empty()) return NewCurlEasy();
    CurlEasy easy = std::move(channel.spare.back());
    channel.spare.pop_back();
    return easy;
}

}  // namespace

TransferAhead::TransferAhead(TransferChannel& channel, TransferRequest request, uint64_t keepBytes)
    : channel_(channel),
      request_(std::move(request)),
      keepBytes_(keepBytes),
      easy_(BorrowEasy(channel.handles())) {
    keeping_.answer = [this](long status, const std::vector<std::string>& headers) {
        answered_ = true;
        status_ = status;
        headers_ = headers;
    };
    keeping_.sink = [this](std::string_view bytes) { Keep(bytes); };
    running_ =
        std::make_unique<detail::Running>(channel.handles(), easy_.get(), request_, &keeping_);
    // The request goes out now, not at the channel's next wait.
    detail::Perform(channel.handles());
}

TransferAhead::~TransferAhead() {
    running_.reset();
    auto& spare = channel_.handles().spare;
    if (easy_ && spare.size() < kSpareHandles) spare.push_back(std::move(easy_));
}

bool TransferAhead::Serves(const TransferRequest& request) const {
    return !taken_ && request == request_;
}

bool TransferAhead::Ended() const {
    return running_ && running_->Ended();
}

void TransferAhead::Keep(std::string_view bytes) {
    if (kept_.size() + bytes.size() > keepBytes_) {
        throw ETransferError(TransferFailure::Other, "The answer outgrew what is kept ahead");
    }
    kept_.append(bytes);
}

std::optional<TransferResponse> TransferAhead::Take(const TransferHandlers& handlers) {
    taken_ = true;
    // Over for this object once Take returns, however it ends: nobody would take what it
    // received later, and the handlers may be gone by then.
    struct Detach {
        std::unique_ptr<detail::Running>& running;
        ~Detach() { running.reset(); }
    } detach{running_};
    detail::Running& transfer = *running_;
    if (transfer.Ended()) {
        std::optional<TransferResponse> response;
        try {
            response = transfer.Outcome();
        } catch (const ETransferError&) {
            return std::nullopt;
        }
        HandOver(handlers);
        return response;
    }
    HandOver(handlers);
    transfer.State().handlers = &handlers;
    detail::DriveUntil(channel_.handles(), transfer, handlers);
    return transfer.Outcome();
}

// The handlers see what was kept as a running transfer would have shown it to them.
void TransferAhead::HandOver(const TransferHandlers& handlers) {
    try {
        if (answered_ && handlers.answer) handlers.answer(status_, headers_);
        if (!kept_.empty()) {
            if (handlers.sink) handlers.sink(kept_);
            if (handlers.progress) handlers.progress(kept_.size());
        }
    } catch (...) {
        throw ETransferError(TransferFailure::Other, detail::MessageOf(std::current_exception()));
    }
    kept_ = std::string();
}

}  // namespace tresk::platform
