// Texts from outside (a licence a caller sent, a path in a source folder) as logs,
// messages and terminals show them: a control character is written as an escape, so
// that no text can move the cursor, recolour a terminal or forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace tresk::store {

// C0 controls and DEL as "\xNN", C1 controls (U+0080 to U+009F) as "\u00NN", bytes that
// are no UTF-8 as "\xNN"; everything else as it is.
std::string Printable(std::string_view text);

}  // namespace tresk::store
