// Changing this process's environment, which getenv and the programs it starts then see.
#pragma once

#include <optional>
#include <string>

namespace tresk::platform {

// Sets the variable, or removes it for nothing.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

}  // namespace tresk::platform
