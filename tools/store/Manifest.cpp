#include "Manifest.h"

#include <utility>
#include <vector>

#include "Printable.h"
#include "StoreError.h"
#include "core/trust/KeyRing.h"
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

// Without the updater, or with an installed folder's updates.ini (its index and lock)
// gone, no later session ends well.
bool KeepsUpdating(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return platform::SameText(name, "updates.ini") || platform::SameText(path, "program/tresk") ||
           platform::SameText(path, "program/tresk.exe");
}

std::string Quoted(const std::string& text) {
    return "\"" + Printable(text) + "\"";
}

std::string Pinned(const std::string& path) {
    return Quoted(path) +
           " is where workstations pin their keys, and they refuse an update "
           "that writes or deletes it";
}

}  // namespace

bool IsWorkstationPin(const std::string& path) {
    return StartsWith(path, "program/") && path.find('/', 8) == std::string::npos &&
           IsPinFileName(path.substr(8));
}

std::string InstalledPathProblem(const std::string& relative) {
    if (relative.empty()) return "the path is empty";
    if (!platform::IsValidUtf8(relative) ||
        platform::Cp1252ToUtf8(platform::Utf8ToCp1252(relative)) != relative) {
        return "the path has characters that Windows-1252 lacks";
    }
    for (unsigned char c : relative) {
        if (c < 0x20 || c == 0x7f) return "the path has a control character";
        // A quote ends the quoted command line of a post-exec early.
        for (char bad : std::string("\\<>$%?#\"")) {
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
    // Editors on Windows start a UTF-8 file with a byte-order mark.
    const bool mark = text.rfind("\xEF\xBB\xBF", 0) == 0;
    for (const std::string& raw : platform::SplitTextLines(mark ? text.substr(3) : text)) {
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
            throw fail(Quoted(path) + " is outside the installation (program/ or data/)");
        }
        const std::string inside = path.substr(path.find('/') + 1);
        if (const std::string problem = InstalledPathProblem(inside); !problem.empty()) {
            throw fail(Quoted(path) + ": " + problem);
        }
        if (IsWorkstationPin(path)) throw fail(Pinned(path));
        if (words == "delete") {
            if (KeepsUpdating(path)) throw fail(Quoted(path) + " keeps the installation updating");
            if (manifest.flags.count(path)) throw fail(Quoted(path) + " is flagged and deleted");
            manifest.deletes.insert(path);
            continue;
        }
        if (manifest.deletes.count(path)) throw fail(Quoted(path) + " is flagged and deleted");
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
                throw fail("unknown flag " + Quoted(word) +
                           " (unzip, pre-exec, post-exec, register, unregister, temporary, "
                           "delete)");
            }
            from = comma + 1;
        }
        // A temporary file is removed after the session, as a deleted one is.
        if (flags.Contains(TFileFlag::ffTemporary) && KeepsUpdating(path))
            throw fail(Quoted(path) + " keeps the installation updating");
    }
    return manifest;
}

}  // namespace tresk::store
