// What one read of a document may build, in bytes: the tree of the document (elements,
// attributes, joined texts) and the text forms written to re-read nested objects. A few
// times the document's size, so that no document makes the reader's work and memory grow
// faster than the document does.
#pragma once

#include <cstddef>

#include "core/definitions/QuickRTTI_Errors.h"

namespace tresk {

class TReadBudget {
public:
    void Reset(size_t bytes) { left_ = bytes; }
    // Raises EReadError with the message when the bytes are more than what is left.
    void Spend(size_t bytes, const char* message) {
        if (bytes > left_) throw EReadError(message);
        left_ -= bytes;
    }

private:
    size_t left_ = 0;
};

}  // namespace tresk
