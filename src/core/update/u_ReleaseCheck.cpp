#include "core/update/u_ReleaseCheck.h"

#include <ctime>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/trust/AnswerStatements.h"
#include "core/trust/Signature.h"
#include "platform/Clock.h"

namespace tresk {

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    throw ETrustError(message);
}

struct TPlace {
    std::string area;
    std::string path;
};

// Where the publisher's answer puts an area's files: "$EXEDIR$/" or "$DATADIR$/" and the
// folder inside the area. Any other destination is no signed one.
bool PlaceOf(const TFileItem& entry, TPlace& place) {
    const std::string& dir = entry.DestinationDir();
    for (const auto& [prefix, area] :
         {std::pair{"$EXEDIR$/", "program"}, std::pair{"$DATADIR$/", "data"}}) {
        const std::string_view p = prefix;
        if (dir.compare(0, p.size(), p) != 0) continue;
        std::string folder = dir.substr(p.size());
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        place.area = area;
        place.path = folder.empty() ? entry.Filename() : folder + "/" + entry.Filename();
        return true;
    }
    return false;
}

std::string PlaceKey(const std::string& area, const std::string& path) {
    return area + "/" + path;
}

}  // namespace

TReleaseCheck::TSignedRelease::TSignedRelease(TReleaseStatement s) : statement(std::move(s)) {
    for (const TSignedChange& change : statement.changes)
        changes.emplace(PlaceKey(change.area, change.path), &change);
    for (const TSignedDeletion& deletion : statement.deletions)
        deletions.insert(PlaceKey(deletion.area, deletion.path));
    for (const TSignedScript& script : statement.scripts) scripts.emplace(script.name, &script);
}

TKeyRing PinnedKeys() {
    TKeyRing ring;
    for (const std::string& folder : {TUtility::ExeDir(), std::string("/etc/tresk/")}) {
        try {
            LoadPinnedFolder(folder, ring);
        } catch (const std::exception& e) {
            Refuse(Format("Vastgelegde sleutel in %s is onleesbaar: %s", folder, e.what()));
        }
    }
    return ring;
}

std::string UtcStampNow() {
    return platform::FormatTime(std::time(nullptr), "%Y%m%d%H%M%S", platform::TimeZone::Utc);
}

void TReleaseCheck::CheckAnswer(TUpdateDefinities& set, const std::string& nowUtc) {
    releases_.clear();
    expected_.clear();
    TAnswerStatements carried;
    try {
        carried = StatementsOf(set.Variables());
        // A successor may itself name the next one: each round trusts at least one more.
        for (size_t round = 0; round < carried.successors.size(); ++round) {
            for (const std::string& text : carried.successors) ring_.AcceptSuccessor(text);
        }
    } catch (const EStatementError& e) {
        Refuse(e.Message());
    }
    for (const auto& [index, text] : carried.statements) {
        try {
            const TSignedText signed_ = SplitSignedText(text);
            if (!ring_.Verifies(signed_)) {
                Refuse(Format("Release %d is niet ondertekend door een vertrouwde sleutel (%s)",
                              index, signed_.keyId));
            }
            TReleaseStatement statement = ReadStatement(signed_.body);
            if (statement.index != index)
                Refuse(Format("Release %d draagt de verklaring van %d", index, statement.index));
            if (!statement.expires.empty() && statement.expires < nowUtc) {
                Refuse(Format("Release %d is verlopen op %s", index, statement.expires));
            }
            releases_.try_emplace(index, std::move(statement));
        } catch (const EStatementError& e) {
            Refuse(Format("Release %d: %s", index, e.Message()));
        }
    }
    if (set.Applicaties().Count() == 0) return;
    TApplicationItem& app = set.Applicaties().Items(0);
    const auto newest = releases_.find(app.VersionIndex());
    if (newest == releases_.end()) {
        Refuse(Format("Release %d heeft geen ondertekende verklaring", app.VersionIndex()));
    }
    if (newest->second.statement.activation != app.ActivatieDatum()) {
        Refuse(Format("Release %d: de activatiedatum %s is niet de ondertekende %s",
                      app.VersionIndex(), app.ActivatieDatum(),
                      newest->second.statement.activation));
    }
    for (int p = 0; p < app.Packages().Count(); ++p) {
        TFileCollection& files = app.Packages().Items(p).Bestanden();
        for (int f = 0; f < files.Count(); ++f) CheckEntry(files.Items(f), app.VersionIndex());
    }
}

void TReleaseCheck::CheckEntry(const TFileItem& entry, int32_t answerIndex) {
    const std::string& name = entry.Filename();
    const auto release = releases_.find(entry.VersieIndex());
    if (entry.VersieIndex() > answerIndex || release == releases_.end()) {
        Refuse(Format("Bestand %s: release %d heeft geen ondertekende verklaring", name,
                      entry.VersieIndex()));
    }
    const TSignedRelease& signed_ = release->second;
    const TFileFlags flags = entry.Flags();
    if (flags.Contains(TFileFlag::ffSQL)) {
        const TSignedScript* script = nullptr;
        const auto [from, to] = signed_.scripts.equal_range(name);
        for (auto s = from; s != to && !script; ++s) {
            if (s->second->size == entry.Filesize() && flags == TFileFlags{TFileFlag::ffSQL} &&
                entry.DestinationDir().empty()) {
                script = s->second;
            }
        }
        if (!script) {
            Refuse(Format("Script %s staat niet zo in de ondertekende release %d", name,
                          entry.VersieIndex()));
        }
        expected_[&entry] = script->sha256;
        return;
    }
    TPlace place;
    const TSignedChange* change = nullptr;
    if (PlaceOf(entry, place)) {
        const std::string key = PlaceKey(place.area, place.path);
        if (entry.SourceURL().empty() && flags == TFileFlags{TFileFlag::ffDelete} &&
            signed_.deletions.count(key)) {
            return;
        }
        const auto [from, to] = signed_.changes.equal_range(key);
        for (auto c = from; c != to && !change; ++c) {
            if (c->second->size == entry.Filesize() && c->second->flags == flags.Bits() &&
                !entry.SourceURL().empty()) {
                change = c->second;
            }
        }
    }
    if (!change) {
        Refuse(Format("Bestand %s (%s) staat niet zo in de ondertekende release %d", name,
                      entry.DestinationDir(), entry.VersieIndex()));
    }
    expected_[&entry] = change->sha256;
}

void TReleaseCheck::CheckDownload(const TFileItem& entry, const std::string& copyPath,
                                  const std::string& received) const {
    const auto expected = expected_.find(&entry);
    if (expected == expected_.end()) return;
    std::string actual = received;
    try {
        if (actual.empty()) actual = Sha256OfFile(copyPath);
    } catch (const std::exception& e) {
        Refuse(Format("Bestand %s kan niet worden gecontroleerd: %s", entry.Filename(), e.what()));
    }
    if (actual != expected->second) {
        Refuse(Format("Bestand %s is niet het ondertekende bestand van release %d",
                      entry.Filename(), entry.VersieIndex()));
    }
}

}  // namespace tresk
