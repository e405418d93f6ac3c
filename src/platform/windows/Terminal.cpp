#include "platform/Terminal.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/Text.h"

namespace tresk::platform {

namespace {

// ENABLE_VIRTUAL_TERMINAL_PROCESSING, which the headers name only for Windows 10 on.
constexpr DWORD kVirtualTerminal = 0x0004;

// The console behind the stream; null when the stream goes to a file or a pipe.
// What a handle is does not change while it is open, and asking is a round trip to the
// console's server under Wine for every line written: a stream's answer is kept until the
// stream gets another handle.
HANDLE ConsoleOf(std::FILE* stream) {
    const intptr_t osHandle = _get_osfhandle(_fileno(stream));
    if (osHandle == -1) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(osHandle);
    struct Known {
        intptr_t handle = -1;
        bool console = false;
    };
    static std::mutex mutex;
    static std::map<std::FILE*, Known> known;
    const std::lock_guard lock(mutex);
    Known& answer = known[stream];
    if (answer.handle != osHandle) {
        DWORD mode = 0;
        answer = {osHandle, GetConsoleMode(handle, &mode) != 0};
    }
    return answer.console ? handle : nullptr;
}

}  // namespace

// Before Windows 10 a console shows the control sequences for bold, erasing and moving
// the cursor as text; such a console is written to as a file is.
bool IsTerminal(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    if (!console || !GetConsoleMode(console, &mode)) return false;
    return (mode & kVirtualTerminal) != 0 || SetConsoleMode(console, mode | kVirtualTerminal);
}

size_t TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE console = ConsoleOf(stream);
    if (!console || !GetConsoleScreenBufferInfo(console, &info)) return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<size_t>(columns) : 80;
}

bool TerminalShowsUtf8() {
    return true;
}

void WriteTerminal(std::FILE* stream, const std::string& text) {
    const HANDLE console = ConsoleOf(stream);
    if (!console) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // The console takes characters whatever its code page; what the stream still holds
    // goes first.
    std::fflush(stream);
    const std::u16string wide = Utf8ToUtf16(text);
    const auto* characters = reinterpret_cast<const wchar_t*>(wide.data());
    size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(left, 16384));
        if (!WriteConsoleW(console, characters, piece, &written, nullptr) || written == 0) return;
        characters += written;
        left -= written;
    }
}

void IgnoreClosedReader() {}

}  // namespace tresk::platform
