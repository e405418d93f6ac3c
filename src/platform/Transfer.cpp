/*
 * Runs one HTTP transfer by binding a detail::Running to a channel's handles, driving the channel
 * until that transfer ends, and turning its result into a response or an ETransferError.
 * HeaderValue reads a named value from "Name: value" lines. A one-off run uses a fresh channel, so
 * no connection outlives it.
 */
#include "platform/Transfer.h"

#include <strings.h>

#include <memory>
#include <string>

#include "platform/TransferRun.h"

namespace tresk::platform {

std::string HeaderValue(const std::vector<std::string>& headers, std::string_view name) {
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        // The colon must fall exactly at name's length, so a longer name sharing the prefix, or a
        // line without a colon, never matches.
        const bool named =
            colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0;
        if (!named) continue;
        const size_t begin = line.find_first_not_of(" \t", colon + 1);
        if (begin == std::string::npos) return {};
        // Trailing blanks are cut too: "Location:  /a \t" gives "/a".
        return line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
    }
    return {};
}

TransferChannel::TransferChannel() : handles_(std::make_unique<Handles>()) {}
TransferChannel::~TransferChannel() = default;

TransferResponse RunTransfer(const TransferRequest& request, const TransferHandlers& handlers) {
    TransferChannel channel;
    return RunTransfer(channel, request, handlers);
}

TransferResponse RunTransfer(TransferChannel& channel, const TransferRequest& request,
                             const TransferHandlers& handlers) {
    TransferChannel::Handles& handles = channel.handles();
    detail::Running transfer(handles, handles.easy.get(), request, &handlers);
    // Outcome is read only once DriveUntil returns with the transfer ended; a failure there raises
    // instead.
    detail::DriveUntil(handles, transfer, handlers);
    return transfer.Outcome();
}

}  // namespace tresk::platform
