// Command lines split as Windows splits them, and the list of running processes; the
// programs this process starts are ChildProcess objects.
#pragma once

#include <string>
#include <vector>

namespace tresk::platform {

// Splits a Windows-style command line: white space separates, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// For each running process: its executable's base name, and its command name when that
// differs (Linux; Windows lists the executable's file name, "name.exe").
std::vector<std::string> RunningProcessNames();

}  // namespace tresk::platform
