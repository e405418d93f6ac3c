// Facts about the running program: its file, its command-line parameters. Tests and
// tools may override the file, since a test binary is not the program it stands in for.
#pragma once

#include <string>
#include <vector>

namespace tresk::platform {

// Full path of the running program (/proc/self/exe; on Windows the module's file name with
// "/" as delimiter), or the override when one is set.
std::string ProgramPath();
// Empty: back to the real one. Returns the override it replaces.
std::string SetProgramPathOverride(std::string path);
// The path the system reports, whatever override is set.
std::string SystemProgramPath();

// The parameters after the program name, as main received them. Windows hands main its
// arguments in the ANSI code page, which loses every character outside it: there they are
// read from the process's UTF-16 command line instead and argc/argv are not used.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The parameters after the program name.
void SetCommandLineParams(std::vector<std::string> params);
const std::vector<std::string>& CommandLineParams();

}  // namespace tresk::platform
