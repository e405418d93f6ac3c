// treskctl check: reads a definitions document with the updater's own reader and prints
// the loaded set in canonical form, or the reader's error.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "Command.h"
#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

// Values the updater could not set are shown to the user there; here they are warnings.
class StderrNotifier : public tresk::IReadNotifier {
public:
    void ShowReadMessage(const std::string& text) override {
        std::fprintf(stderr, "warning: %s\n", text.c_str());
    }
};

// A missing file gets check's own message; any other failure to read arrives as an
// exception, which RunCheck reports alike.
std::string ReadDocument(const std::string& file) {
    std::string bytes;
    if (file == "-") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        bytes = in.str();
    } else if (!tresk::platform::ReadWholeFile(file, bytes)) {
        throw tresk::EInOutError("Cannot open file \"" + file + "\"");
    }
    return tresk::platform::DecodeTextFile(bytes);
}

int RunCheck(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: treskctl check FILE|-\n");
        return 2;
    }
    try {
        StderrNotifier notifier;
        tresk::TUpdateDefinities definitions;
        definitions.LoadFromXML(ReadDocument(args[0]), &notifier);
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
