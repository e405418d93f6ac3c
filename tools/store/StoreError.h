// A store that cannot be read or changed as asked: the message says what and where.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace tresk::store {

class EStoreError : public Exception {
public:
    explicit EStoreError(const std::string& message) : Exception(message, "EStoreError") {}
};

// The database could not be reached, or the connection broke: worth trying again later.
class EDatabaseUnreachable : public EStoreError {
public:
    using EStoreError::EStoreError;
};

}  // namespace tresk::store
