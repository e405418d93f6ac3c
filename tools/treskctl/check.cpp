// treskctl check: reads a definitions document with the updater's own reader and prints
// the loaded set in canonical form, or the reader's error.
#include <cstdio>

#include "Command.h"
#include "Document.h"
#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"

namespace {

int RunCheck(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: treskctl check FILE|-\n");
        return 2;
    }
    try {
        tresk::TUpdateDefinities definitions;
        treskctl::LoadDocument(args[0], definitions);
        const std::string canonical = tresk::WriteCanonical(definitions);
        std::fwrite(canonical.data(), 1, canonical.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(check, "check", "read a definitions document (FILE or -) and print it canonically",
                 RunCheck);
