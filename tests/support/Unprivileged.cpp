/*
 * Lets a test run as the user nobody when it is root, and does nothing for any other user.
 */
#include "support/Unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tresk::test {

namespace {

const passwd* Nobody() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("there is no user nobody");
    return nobody;
}

}  // namespace

void DropRoot() {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
        std::fprintf(stderr, "cannot become the user nobody\n");
        std::_Exit(2);
    }
}

void GiveToUnprivilegedUser(const std::string& path) {
    if (::geteuid() != 0) return;
    const passwd* nobody = Nobody();
    // A failed chown throws, so the test stops before it can run on a file it does not own.
    if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path + " to the user nobody");
    }
}

}  // namespace tresk::test
