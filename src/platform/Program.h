// Facts about the running program: its file, its command-line parameters. Tests and
// tools may set both, since a test binary is not the program it stands in for.
#pragma once

#include <string>
#include <vector>

namespace tresk::platform {

// Full path of the running program (/proc/self/exe), or the override when one is set.
std::string ProgramPath();
void SetProgramPathOverride(const std::string& path);  // empty: back to the real one

// The parameters after the program name.
void SetCommandLineParams(std::vector<std::string> params);
const std::vector<std::string>& CommandLineParams();

}  // namespace tresk::platform
