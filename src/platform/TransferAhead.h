// A transfer started on a channel before its turn, so that the server prepares its answer
// while the channel's owner is busy with an earlier one; its owner takes it over later.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Curl.h"
#include "platform/Transfer.h"

namespace tresk::platform {

namespace detail {
class Running;
}

// Moves only while its channel runs or awaits a transfer (it has no thread of its own),
// keeping the answer in memory up to a cap. Until taken over it has no abort, stall watch or
// handlers: a transfer that failed meanwhile (or outgrew the cap) is given up without a
// trace, and its owner runs the request itself, as it would have without the head start.
// Used by the channel's thread only; destroyed before its channel.
class TransferAhead {
public:
    // Raises ETransferError when libcurl cannot start it.
    TransferAhead(TransferChannel& channel, TransferRequest request, uint64_t keepBytes);
    ~TransferAhead();
    TransferAhead(const TransferAhead&) = delete;
    TransferAhead& operator=(const TransferAhead&) = delete;

    // Whether it was started for this very request and is not taken yet.
    bool Serves(const TransferRequest& request) const;
    // Whether it ended before it was taken: answered whole, or failed.
    bool Ended() const;
    // From here on the transfer is the caller's own, as if RunTransfer had started it now:
    // the handlers get what arrived so far at once and the rest as it comes, and its end is
    // returned or raised as RunTransfer would. Nothing (and no handler called) when it had
    // already failed.
    std::optional<TransferResponse> Take(const TransferHandlers& handlers);

private:
    void Keep(std::string_view bytes);
    void HandOver(const TransferHandlers& handlers);

    TransferChannel& channel_;
    TransferRequest request_;
    uint64_t keepBytes_;
    CurlEasy easy_;
    // What arrived before it was taken over.
    bool answered_ = false;
    long status_ = 0;
    std::vector<std::string> headers_;
    std::string kept_;
    TransferHandlers keeping_;
    std::unique_ptr<detail::Running> running_;
    bool taken_ = false;
};

}  // namespace tresk::platform
