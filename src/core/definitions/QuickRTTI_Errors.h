// The failures of reflection and of reading a definitions text, each with the class name
// that the session log shows.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace tresk {

// A property text names no member of the property's enumeration or set.
class EPropertyConvertError : public Exception {
public:
    explicit EPropertyConvertError(const std::string& m) : Exception(m, "EPropertyConvertError") {}
};

// A property cannot take a text at all (its kind has no text form, or it is read-only).
class EPropertyError : public Exception {
public:
    explicit EPropertyError(const std::string& m) : Exception(m, "EPropertyError") {}
};

class EClassNotFound : public Exception {
public:
    explicit EClassNotFound(const std::string& m) : Exception(m, "EClassNotFound") {}
};

class EInvalidCast : public Exception {
public:
    explicit EInvalidCast(const std::string& m) : Exception(m, "EInvalidCast") {}
};

class EComponentError : public Exception {
public:
    explicit EComponentError(const std::string& m) : Exception(m, "EComponentError") {}
};

// A document nests objects deeper than the reader follows.
class EReadError : public Exception {
public:
    explicit EReadError(const std::string& m) : Exception(m, "EReadError") {}
};

}  // namespace tresk
