// A program the platform tests start: it exits with a given code, sleeps, writes down the
// arguments it received, or holds a file open.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Program.h"
#include "platform/windows/WideText.h"

int main(int argc, char** argv) {
    using namespace tresk::platform;
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    if (args.size() >= 2 && args[0] == "exit") return std::stoi(args[1]);
    if (args.size() >= 2 && args[0] == "sleep") {
        ::Sleep(static_cast<DWORD>(std::stoul(args[1])));
        return 0;
    }
    if (args.size() >= 2 && args[0] == "args") {
        // Written as UTF-8, one argument a line, so the test compares exact bytes.
        std::ofstream out(std::filesystem::path(win::Widen(args[1])), std::ios::binary);
        for (size_t i = 2; i < args.size(); ++i) out << args[i] << '\n';
        return out ? 0 : 1;
    }
    if (args.size() >= 3 && args[0] == "hold") {
        // Shared for reading and writing, as a program that never meant to lock it would.
        const HANDLE file =
            ::CreateFileW(win::Widen(args[1]).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        ::Sleep(static_cast<DWORD>(std::stoul(args[2])));
        ::CloseHandle(file);
        return 0;
    }
    return 99;
}
