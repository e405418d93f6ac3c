// The subcommand registry of treskctl.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace treskctl {

// One subcommand: run gets the words after the subcommand name and returns the process exit
// status.
struct Command {
    std::string name;
    std::string summary;
    std::function<int(const std::vector<std::string>&)> run;
};

// Commands appear in registration order; across files, that order follows static initialization.
std::vector<Command>& Commands();

// Constructed only for its side effect of appending one command to the registry.
struct Registration {
    Registration(std::string name, std::string summary,
                 std::function<int(const std::vector<std::string>&)> run) {
        Commands().push_back({std::move(name), std::move(summary), std::move(run)});
    }
};

}  // namespace treskctl

// Defines one static object per use; its name is built from id, so id must be unique within a
// file.
#define TRESKCTL_COMMAND(id, name, summary, fn)                        \
    static const ::treskctl::Registration treskctl_registration_##id { \
        name, summary, fn                                              \
    }
