// A value from outside (a document, an answer of the service, a statement) as messages and
// log lines quote it: a hostile value of many megabytes must not make a message as large,
// and a NUL byte in it must not end the message there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tresk::platform {

// Bytes of a value a message quotes at most.
constexpr size_t kQuotedValueLimit = 300;

// The value with NUL bytes written as "\0", cut after kQuotedValueLimit bytes (before a
// character that would not fit whole) and then marked with its length:
// "...(cut, 7340032 bytes in all)".
std::string QuotedValue(std::string_view value);

}  // namespace tresk::platform
