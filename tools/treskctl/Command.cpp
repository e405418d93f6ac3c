/*
 * Keeps the registry as a function-local static, so Registration objects in other files' static
 * initializers can push into it whatever order those files are initialized in.
 */
#include "Command.h"

namespace treskctl {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace treskctl
