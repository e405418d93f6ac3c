/*
 * On this system the driver takes the program's own path unchanged.
 */
#include "platform/odbc/FileDatabase.h"

namespace tresk::platform::odbc {

std::string DatabasePathForDriver(const std::string& path) {
    return path;
}

}  // namespace tresk::platform::odbc
