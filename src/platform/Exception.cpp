/*
 * Builds EOSError's message from the errno text and maps any exception to a class name: its own,
 * EOutOfMemory for bad_alloc, otherwise Exception.
 */
#include "platform/Exception.h"

#include <cstring>
#include <new>

namespace tresk {

EOSError::EOSError(int errorCode, const std::string& context)
    : Exception(context + ": " + std::strerror(errorCode), "EOSError"), errorCode_(errorCode) {}

std::string ExceptionClassName(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
    return "Exception";
}

}  // namespace tresk
