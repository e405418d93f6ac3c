// treskctl crc: the content hash of files as the updater computes it, in the layout of
// sha256sum, so support can compare a file with the CRC of its definitions entry.
#include <cstdio>

#include "Command.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace {

int RunCrc(const std::vector<std::string>& files) {
    if (files.empty()) {
        std::fprintf(stderr, "usage: treskctl crc FILE...\n");
        return 2;
    }
    int status = 0;
    for (const std::string& file : files) {
        // The updater takes an unreadable file as hash 0; say so, the line still shows it.
        if (!tresk::platform::FileDescriptor(
                 tresk::platform::OpenFile(file, tresk::platform::kOpenRead))
                 .valid()) {
            std::fprintf(stderr, "treskctl crc: %s: cannot read the file\n", file.c_str());
            status = 1;
        }
        std::printf("%08X  %s\n", static_cast<unsigned>(tresk::ReadFileCRC(file)), file.c_str());
    }
    return status;
}

}  // namespace

TRESKCTL_COMMAND(crc, "crc", "print the content hash of files (FILE...)", RunCrc);
