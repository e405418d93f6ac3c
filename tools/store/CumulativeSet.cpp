/*
 * Builds the cumulative update definitions sent to an installation at a given version index.
 * CumulativeWindow picks the releases after that index and stops before a release whose file names
 * would clash with different paths already in the window. BuildDefinitionsText merges the window's
 * entries, keeping the newest entry per installed path, and collects every database script. It
 * then adds the signed statements and successor keys as variables and writes up to three packages,
 * which WriteCanonical serializes. The helpers derive each file's destination placeholder and
 * source URL, percent-encoding folder names.
 */
#include "CumulativeSet.h"

#include <map>
#include <unordered_map>

#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/trust/AnswerStatements.h"

namespace tresk::store {

namespace {

struct Chosen {
    const TRelease* release;
    const TReleaseEntry* entry;
};

// The area name together with the path identifies an installed file, since the same path may
// appear in more than one area.
std::string Key(const TReleaseEntry& entry) {
    return std::string(AreaName(entry.area)) + "/" + entry.path;
}

std::string DestinationDir(const TReleaseEntry& entry) {
    if (entry.kind == TEntryKind::Script) {
        // A script is never placed; a folder placeholder would also make it due by that
        // folder's index instead of the database folder's alone.
        return {};
    }
    // Program entries go under $EXEDIR$ and all other non-script entries under $DATADIR$.
    std::string dir = entry.area == TArea::Program ? "$EXEDIR$/" : "$DATADIR$/";
    const std::string folder = EntryFolder(entry);
    if (!folder.empty()) dir += folder + "/";
    return dir;
}

std::string SourceURL(const TAnswerSource& source, const TRelease& release,
                      const TReleaseEntry& entry) {
    if (entry.kind == TEntryKind::Delete) return {};  // nothing to fetch
    // The result looks like filesUrl/12/AreaName/encoded-folder.
    std::string url =
        source.filesUrl + "/" + std::to_string(release.index) + "/" + AreaName(entry.area);
    const std::string folder = EntryFolder(entry);
    if (!folder.empty()) url += "/" + EncodeUrlPath(folder);
    return url;
}

void AddFile(TFileCollection& files, const TAnswerSource& source, const Chosen& chosen) {
    const TReleaseEntry& entry = *chosen.entry;
    TFileItem& item = files.Add();
    item.SetVersieIndex(chosen.release->index);
    item.SetFilename(EntryFileName(entry));
    item.SetSourceURL(SourceURL(source, *chosen.release, entry));
    item.SetDestinationDir(DestinationDir(entry));
    item.SetDateTime(chosen.release->published);
    item.SetFilesize(entry.size);
    item.SetFlags(entry.flags);
    item.SetCRC(entry.crc);
}

void AddPackage(TApplicationItem& application, const char* description,
                const std::vector<Chosen>& chosen, const TAnswerSource& source) {
    // An empty package is left out of the answer.
    if (chosen.empty()) return;
    TPackageItem& package = application.Packages().Add();
    package.SetOmschrijving(description);
    for (const Chosen& c : chosen) AddFile(package.Bestanden(), source, c);
}

}  // namespace

TWindow CumulativeWindow(const std::vector<const TRelease*>& releases, int32_t aVersieIndex) {
    TWindow window;
    // Skips the leading releases at or below the installed index: for indexes 3, 5, 7 and
    // aVersieIndex 5, begin is 2.
    while (window.begin < releases.size() && releases[window.begin]->index <= aVersieIndex) {
        ++window.begin;
    }
    window.end = window.begin;
    // The path that holds each file name in the answer so far.
    std::unordered_map<std::string, std::string> names;
    for (; window.end < releases.size(); ++window.end) {
        const TRelease& release = *releases[window.end];
        bool clash = false;
        for (const TReleaseEntry& entry : release.entries) {
            auto found = names.find(EntryFileName(entry));
            // names holds only earlier releases' entries at this point, so a clash is always with
            // a different path from an earlier release.
            clash = clash || (found != names.end() && found->second != Key(entry));
        }
        // The first release of the window is always taken, even if it clashes, so the window is
        // never empty while newer releases exist.
        if (clash && window.end > window.begin) break;
        for (const TReleaseEntry& entry : release.entries) {
            // emplace keeps the first path recorded for a name.
            names.emplace(EntryFileName(entry), Key(entry));
        }
    }
    return window;
}

std::string BuildDefinitionsText(const std::vector<const TRelease*>& releases, TWindow window,
                                 const TAnswerSource& source) {
    TUpdateDefinities definitions;
    // An empty window marks the answer disabled, but it still describes the newest release when
    // there is one.
    definitions.SetEnabled(!window.empty());
    const TRelease* newest =
        window.empty() ? (releases.empty() ? nullptr : releases.back()) : releases[window.end - 1];
    if (newest) {
        TApplicationItem& application = definitions.Applicaties().Add();
        application.SetAppID(source.appId);
        application.SetVersionIndex(newest->index);
        application.SetOmschrijving(newest->description);
        application.SetLaatsteUpdate(newest->published);
        application.SetActivatieDatum(newest->activate);
        application.SetVersie(std::to_string(newest->index));

        // Per installed path the newest release's entry wins, a deletion included.
        std::map<std::string, Chosen> program, data;
        std::vector<Chosen> scripts;
        for (size_t r = window.begin; r < window.end; ++r) {
            for (const TReleaseEntry& entry : releases[r]->entries) {
                const Chosen chosen{releases[r], &entry};
                switch (entry.area) {
                    case TArea::Program:
                        // r rises, so a later release overwrites an earlier entry for the same
                        // path; the map keeps entries in path order.
                        program.insert_or_assign(entry.path, chosen);
                        break;
                    case TArea::Data:
                        data.insert_or_assign(entry.path, chosen);
                        break;
                    case TArea::Database:
                        // Scripts are not merged by path: every script in the window is kept, in
                        // release order.
                        scripts.push_back(chosen);
                        break;
                }
            }
        }
        auto values = [](const std::map<std::string, Chosen>& byPath) {
            std::vector<Chosen> list;
            list.reserve(byPath.size());
            for (const auto& [path, chosen] : byPath) list.push_back(chosen);
            return list;
        };
        // The publisher's statements ride along for updaters that verify them.
        for (size_t r = window.begin; r < window.end; ++r) {
            if (releases[r]->signedStatement.empty()) continue;
            TVariableItem& carried = definitions.Variables().Add();
            carried.SetVarName(std::string(kStatementVariablePrefix) +
                               std::to_string(releases[r]->index));
            carried.SetVarValue(EncodeForVariable(releases[r]->signedStatement));
        }
        // Every succession so far: an installation may still pin a key from long before
        // the window.
        for (size_t r = 0; r < window.end; ++r) {
            if (releases[r]->succession.empty()) continue;
            TVariableItem& carried = definitions.Variables().Add();
            carried.SetVarName(std::string(kSuccessorVariablePrefix) +
                               std::to_string(releases[r]->index));
            carried.SetVarValue(EncodeForVariable(releases[r]->succession));
        }
        AddPackage(application, "Programmabestanden", values(program), source);
        AddPackage(application, "Gegevensbestanden", values(data), source);
        // The packages come in a fixed order: program files, data files, then database changes.
        AddPackage(application, "Databasewijzigingen", scripts, source);
    }
    return WriteCanonical(definitions);
}

std::string EncodeUrlPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        // RFC 3986 unreserved characters and '/' pass unchanged; any other byte becomes %XX, so a
        // space becomes %20.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, then the low nibble, in uppercase hexadecimal.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace tresk::store
