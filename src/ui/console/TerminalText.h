// Text helpers for writing to a terminal: the width a text takes, cutting it to a width,
// and keeping control characters from a text out of the terminal.
#pragma once

#include <cstddef>
#include <string>

namespace tresk::console {

// Columns the UTF-8 text takes: one per character.
size_t DisplayWidth(const std::string& text);
// The text cut to at most width characters, never inside a character.
std::string CutToWidth(const std::string& text, size_t width);
// Control characters (C0, DEL, C1) become spaces, so that a text from elsewhere (a
// server's message) cannot move the cursor or change the terminal's state.
std::string TerminalSafe(const std::string& text);

}  // namespace tresk::console
