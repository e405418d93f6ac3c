/*
 * Finds the running program's path through /proc/self/exe and gives the arguments that follow the
 * program name.
 */
#include <unistd.h>

#include <climits>

#include "platform/Program.h"

namespace tresk::platform {

std::string SystemProgramPath() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so one byte is held back; a failure gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    if (argc < 1) return {};
    return {argv + 1, argv + argc};
}

}  // namespace tresk::platform
