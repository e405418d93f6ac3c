// treskctl: the support tool. Each subcommand lives in a file of its own and registers
// itself with TRESKCTL_COMMAND; this file only dispatches.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"

int main(int argc, char** argv) {
    // On Windows read from the UTF-16 command line, so that no argument passes through the
    // ANSI code page.
    const std::vector<std::string> args = tresk::platform::ProgramArguments(argc, argv);
    // Documents and hashes are written and read as their bytes, the same on every system.
    tresk::platform::UseBinaryStandardStreams();
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("treskctl %s\n", TRESK_VERSION);
        return 0;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        std::printf("usage: treskctl COMMAND [ARGUMENT...]\n\ncommands:\n");
        for (const auto& command : treskctl::Commands()) {
            std::printf("  %-8s %s\n", command.name.c_str(), command.summary.c_str());
        }
        return args.empty() ? 2 : 0;
    }
    for (const auto& command : treskctl::Commands()) {
        if (command.name == args[0]) {
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "treskctl: unknown command \"%s\" (see treskctl help)\n", args[0].c_str());
    return 2;
}
