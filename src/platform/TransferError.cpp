/*
 * Builds the ETransferError variants that carry more than a kind and a message, setting the flag
 * or numbers that let callers tell an error status, an abort, a missing network and the size cap
 * apart.
 */
#include "platform/TransferError.h"

namespace tresk::platform {

std::string HttpStatusMessage(long status, const std::string& reason) {
    std::string message = "The requested URL returned error: " + std::to_string(status);
    // 404 with "Not Found" reads "...error: 404 Not Found"; an empty reason leaves only the code.
    if (!reason.empty()) message += " " + reason;
    return message;
}

ETransferError ETransferError::HttpStatus(long status, const std::string& reason) {
    ETransferError error(TransferFailure::HttpStatus, HttpStatusMessage(status, reason));
    error.status_ = status;
    error.reason_ = reason;
    return error;
}

ETransferError ETransferError::Aborted() {
    ETransferError error(TransferFailure::Transport, "The transfer was interrupted");
    error.aborted_ = true;
    return error;
}

ETransferError ETransferError::NoNetwork(const std::string& message) {
    ETransferError error(TransferFailure::Transport, message);
    error.noNetwork_ = true;
    return error;
}

ETransferError ETransferError::OverCap(uint64_t maxBytes, int64_t announcedBytes,
                                       uint64_t refusedBytes) {
    ETransferError error(TransferFailure::Transport,
                         "The answer is larger than " + std::to_string(maxBytes) + " bytes");
    error.overCap_ = true;
    // Any negative announced size is stored as -1, meaning not announced.
    error.announcedBytes_ = announcedBytes < 0 ? -1 : announcedBytes;
    error.refusedBytes_ = refusedBytes;
    return error;
}

}  // namespace tresk::platform
