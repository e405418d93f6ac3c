// A store that cannot be read or changed as asked: the message says what and where.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace tresk::store {

class EStoreError : public Exception {
public:
    explicit EStoreError(const std::string& message) : Exception(message, "EStoreError") {}
};

}  // namespace tresk::store
