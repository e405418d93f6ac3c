/*
 * Moves a Module's handle and error text, leaving the source unloaded.
 */
#include "platform/Module.h"

#include <utility>

namespace tresk::platform {

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        // The old contents move into a local whose destructor releases them when this scope ends.
        Module previous(std::move(*this));
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

}  // namespace tresk::platform
