/*
 * Terminal checks and output for a stdio stream, plus ignoring SIGPIPE.
 */
#include "platform/Terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/LocaleHandle.h"

namespace tresk::platform {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

size_t TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A stream that is not a terminal, or one that reports width 0, counts as 80 columns.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

bool TerminalShowsUtf8() {
    const LocaleHandle loc(LC_CTYPE_MASK, "");
    if (!loc.valid()) return false;
    const char* codeset = nl_langinfo_l(CODESET, loc.get());
    // Only the exact codeset name UTF-8 counts.
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

void WriteTerminal(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of ending the process.
void IgnoreClosedReader() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tresk::platform
