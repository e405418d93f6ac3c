// Root passes every permission check, so tests of what a plain user meets (a read-only
// folder, a file that cannot be opened) run those steps as the user nobody.
#pragma once

#include <string>

namespace tresk::test {

// Gives up root in this process for the user nobody; other users keep who they are.
// Ends the process with exit code 2 when that fails.
void DropRoot();
// Hands the file or folder to the user DropRoot becomes; for other users it stays theirs.
void GiveToUnprivilegedUser(const std::string& path);

}  // namespace tresk::test
