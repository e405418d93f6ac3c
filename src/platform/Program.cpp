#include "platform/Program.h"

#include <mutex>
#include <utility>

namespace tresk::platform {

namespace {
std::mutex programMutex;
std::string& PathOverride() {
    static std::string path;
    return path;
}
std::vector<std::string>& Params() {
    static std::vector<std::string> params;
    return params;
}
}  // namespace

std::string ProgramPath() {
    {
        std::lock_guard lock(programMutex);
        if (!PathOverride().empty()) return PathOverride();
    }
    // Read once: the name is asked for with every setting read, and a run that replaces
    // the updater itself renames the running file, which must not rename its settings and
    // log midway. Never destroyed: the log may still ask while the process ends.
    static const std::string* const path = new std::string(SystemProgramPath());
    return *path;
}

std::string SetProgramPathOverride(std::string path) {
    std::lock_guard lock(programMutex);
    std::swap(PathOverride(), path);
    return path;
}

void SetCommandLineParams(std::vector<std::string> params) {
    Params() = std::move(params);
}

const std::vector<std::string>& CommandLineParams() {
    return Params();
}

}  // namespace tresk::platform
