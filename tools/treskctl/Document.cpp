#include "Document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace treskctl {
namespace {

// Values the updater could not set are shown to the user there; here they are warnings.
class StderrNotifier : public tresk::IReadNotifier {
public:
    void ShowReadMessage(const std::string& text) override {
        std::fprintf(stderr, "warning: %s\n", text.c_str());
    }
};

// Reads at most limit + 1 bytes: an input without end (/dev/zero) is refused, not read.
std::string ReadAtMost(int fd, const std::string& name, size_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit) {
        const int64_t n = tresk::platform::ReadSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            throw tresk::EInOutError("Cannot read file \"" + name + "\". " + std::strerror(errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

// A missing file gets check's own message; any other failure to read arrives as an
// exception, which RunCheck reports alike.
std::string ReadDocument(const std::string& file) {
    const size_t limit = tresk::TUpdateDefinities::kMaxDocumentBytes;
    std::string bytes;
    if (file == "-") {
        bytes = ReadAtMost(tresk::platform::kStandardInputDescriptor, "-", limit);
    } else {
        const tresk::platform::FileDescriptor fd(
            tresk::platform::OpenFile(file, tresk::platform::kOpenRead));
        if (!fd.valid()) {
            if (errno == ENOENT || errno == ENOTDIR) {
                throw tresk::EInOutError("Cannot open file \"" + file + "\"");
            }
            throw tresk::EInOutError("Cannot open file \"" + file + "\". " + std::strerror(errno));
        }
        bytes = ReadAtMost(fd.get(), file, limit);
    }
    tresk::TUpdateDefinities::CheckDocumentSize(bytes.size());
    return tresk::platform::DecodeTextFile(bytes);
}

}  // namespace

void LoadDocument(const std::string& file, tresk::TUpdateDefinities& definitions) {
    StderrNotifier notifier;
    definitions.LoadFromXML(ReadDocument(file), &notifier);
}

}  // namespace treskctl
