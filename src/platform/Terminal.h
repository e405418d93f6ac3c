// The terminal (a Windows console) that a stream writes to: whether there is one, its
// width, whether it shows UTF-8, and writing a UTF-8 text to it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tresk::platform {

// A terminal that takes the control sequences for bold, erasing and moving the cursor.
bool IsTerminal(std::FILE* stream);
// The terminal's width in columns; 80 when it does not say.
size_t TerminalColumns(std::FILE* stream);
// Whether the terminal shows UTF-8 text: on Linux when the user's locale writes UTF-8;
// a Windows console always shows the characters written by WriteTerminal.
bool TerminalShowsUtf8();
// Writes the UTF-8 text: to a Windows console as characters, elsewhere as its bytes.
void WriteTerminal(std::FILE* stream, const std::string& text);
// A reader that goes away (the other end of a pipe closed) must not end the program:
// writes then fail quietly instead of raising SIGPIPE. Windows has no such signal.
void IgnoreClosedReader();

}  // namespace tresk::platform
