#include "Manifest.h"

#include <utility>
#include <vector>

#include "StoreError.h"
#include "platform/Text.h"

namespace tresk::store {

namespace {

const std::vector<std::pair<std::string, TFileFlag>>& FlagWords() {
    static const std::vector<std::pair<std::string, TFileFlag>> words = {
        {"unzip", TFileFlag::ffUnZip},
        {"pre-exec", TFileFlag::ffPreExec},
        {"post-exec", TFileFlag::ffPostExec},
        {"register", TFileFlag::ffRegisterAX},
        {"unregister", TFileFlag::ffUnregisterAX},
        {"temporary", TFileFlag::ffTemporary}};
    return words;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string InstalledPathProblem(const std::string& relative) {
    if (relative.empty()) return "the path is empty";
    if (!platform::IsValidUtf8(relative) ||
        platform::Cp1252ToUtf8(platform::Utf8ToCp1252(relative)) != relative) {
        return "the path has characters that Windows-1252 lacks";
    }
    for (unsigned char c : relative) {
        if (c < 0x20 || c == 0x7f) return "the path has a control character";
        for (char bad : std::string("\\<>$%?#")) {
            if (c == static_cast<unsigned char>(bad)) {
                return std::string("the path has the character ") + bad;
            }
        }
    }
    size_t from = 0;
    while (from <= relative.size()) {
        size_t slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        const std::string name = relative.substr(from, slash - from);
        if (name.empty() || name == "." || name == "..") return "the path leaves its folder";
        if (name.front() == ' ' || name.back() == ' ') {
            return "a name in the path begins or ends with a space";
        }
        from = slash + 1;
    }
    return {};
}

TManifest ParseManifest(const std::string& text, const std::string& origin) {
    TManifest manifest;
    int lineNumber = 0;
    for (const std::string& raw : platform::SplitTextLines(text)) {
        ++lineNumber;
        const std::string line = platform::Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            return EStoreError(origin + ":" + std::to_string(lineNumber) + ": " + why);
        };
        const size_t space = line.find_first_of(" \t");
        if (space == std::string::npos) throw fail("a flag word and a path are expected");
        const std::string words = line.substr(0, space);
        const std::string path = platform::Trim(line.substr(space + 1));
        if (!StartsWith(path, "program/") && !StartsWith(path, "data/")) {
            throw fail("\"" + path + "\" is outside the installation (program/ or data/)");
        }
        const std::string inside = path.substr(path.find('/') + 1);
        if (const std::string problem = InstalledPathProblem(inside); !problem.empty()) {
            throw fail("\"" + path + "\": " + problem);
        }
        if (words == "delete") {
            if (manifest.flags.count(path)) throw fail("\"" + path + "\" is flagged and deleted");
            manifest.deletes.insert(path);
            continue;
        }
        if (manifest.deletes.count(path)) throw fail("\"" + path + "\" is flagged and deleted");
        TFileFlags& flags = manifest.flags[path];
        size_t from = 0;
        while (from <= words.size()) {
            size_t comma = words.find(',', from);
            if (comma == std::string::npos) comma = words.size();
            const std::string word = words.substr(from, comma - from);
            bool known = false;
            for (const auto& [name, flag] : FlagWords()) {
                if (word == name) {
                    flags.Include(flag);
                    known = true;
                }
            }
            if (!known) {
                throw fail("unknown flag \"" + word +
                           "\" (unzip, pre-exec, post-exec, register, unregister, temporary, "
                           "delete)");
            }
            from = comma + 1;
        }
    }
    return manifest;
}

}  // namespace tresk::store
