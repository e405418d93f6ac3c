/*
 * Checks an update answer against publisher-signed release statements before anything is run.
 * CheckAnswer rejects redefined system variables; VerifyStatements then accepts successor keys and
 * verifies each carried statement into releases_. Chain walks the previous links from the answer's
 * newest release down to the installed one, and SignedRun turns that chain into the ordered list
 * of entries the answer must hold. Each answer entry must match the run entry at its own position,
 * and the matches kept in signed_, keyed by entry address, are what CheckDestinations,
 * ExpectedContentOf and CheckDownload read later. Every failure throws ETrustError through Refuse.
 */
#include "core/update/u_ReleaseCheck.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/trust/AnswerStatements.h"
#include "core/trust/Signature.h"
#include "core/update/u_Variables.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace tresk {

namespace {

using TSignedEntry = TReleaseCheck::TSignedEntry;

// The single throw point gives every refusal one exception type; noreturn lets callers use a value
// after a Refuse branch without an else, as CheckDestinations does with e.
[[noreturn]] void Refuse(const std::string& message) {
    throw ETrustError(message);
}

// The area name as SignedRun uses it and the folder inside that area, with no trailing "/".
struct TPlace {
    std::string area;
    std::string folder;
};

// Where the publisher's answer puts an area's files: "$EXEDIR$/" or "$DATADIR$/" and the
// folder inside the area, as the service writes it. Any other destination is no signed one.
bool PlaceOf(const TFileItem& entry, TPlace& place) {
    std::string dir = entry.DestinationDir();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    // Appending "/" lets a bare "$EXEDIR$" match its prefix with an empty folder; "$EXEDIR$/bin"
    // becomes "$EXEDIR$/bin/", giving folder "bin/" and then "bin" once the "/" is popped.
    if (dir.empty() || dir.back() != '/') dir += '/';
    // Only the prefix test ignores case; the folder is cut from dir, so it keeps its spelling and
    // must match the signed path exactly.
    const std::string upper = platform::UpperCase(dir);
    for (const auto& [prefix, area] :
         {std::pair{"$EXEDIR$/", "program"}, std::pair{"$DATADIR$/", "data"}}) {
        const std::string_view p = prefix;
        if (upper.compare(0, p.size(), p) != 0) continue;
        place.area = area;
        place.folder = dir.substr(p.size());
        if (!place.folder.empty()) place.folder.pop_back();
        return true;
    }
    return false;
}

// The release index is part of a script key, so the same script name in two releases stays two
// entries; place keys carry no index because a later release replaces an earlier one per path.
std::string ScriptKey(int32_t index, const std::string& name) {
    return "script " + std::to_string(index) + " " + name;
}

std::string PlaceKey(const std::string& area, const std::string& folder, const std::string& name) {
    // ("program", "bin", "x.dll") gives "program bin/x.dll"; ("data", "", "a.ini") gives "data
    // a.ini".
    return area + " " + (folder.empty() ? name : folder + "/" + name);
}

std::string KeyOf(const TSignedEntry& e) {
    return e.kind == TSignedEntry::Kind::Script ? ScriptKey(e.index, e.name)
                                                : PlaceKey(e.area, e.folder, e.name);
}

// The key of the signed entry an answer entry claims to be; empty when it claims none.
std::string ClaimedKey(const TFileItem& entry) {
    // Any entry carrying ffSQL claims a script key even with other flags set; Matches then demands
    // exactly ffSQL.
    if (entry.Flags().Contains(TFileFlag::ffSQL))
        return ScriptKey(entry.VersieIndex(), entry.Filename());
    TPlace place;
    // No key produced by KeyOf is empty, so an entry outside both areas is never found and is
    // refused.
    if (!PlaceOf(entry, place)) return {};
    return PlaceKey(place.area, place.folder, entry.Filename());
}

bool Matches(const TFileItem& entry, const TSignedEntry& e) {
    // Index and name must equal the signed ones for every kind, so an entry taken from an older
    // release of the same path fails.
    if (entry.VersieIndex() != e.index || entry.Filename() != e.name) return false;
    switch (e.kind) {
        case TSignedEntry::Kind::Script:
            // A script needs exactly the ffSQL flag, no destination folder, the signed size and a
            // source to fetch from.
            return entry.Flags() == TFileFlags{TFileFlag::ffSQL} &&
                   entry.DestinationDir().empty() && entry.Filesize() == e.content.size &&
                   !entry.SourceURL().empty();
        case TSignedEntry::Kind::Deletion:
            // A deletion fetches nothing, so it must have no source URL, and its size is not
            // compared.
            return entry.Flags() == TFileFlags{TFileFlag::ffDelete} && entry.SourceURL().empty();
        case TSignedEntry::Kind::Change:
            // The raw flag bits must equal the signed bits, so an extra or missing flag fails.
            return entry.Flags().Bits() == e.flags && entry.Filesize() == e.content.size &&
                   !entry.SourceURL().empty();
    }
    return false;
}

std::string Describe(const TSignedEntry& e) {
    if (e.kind == TSignedEntry::Kind::Script) return Format("script %s", e.name);
    return Format("%s/%s", e.area, e.folder.empty() ? e.name : e.folder + "/" + e.name);
}

// Splits at the last "/": "bin/x.dll" gives "bin" and "x.dll", while "x.dll" gives an empty folder
// and itself.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flattens the first application's packages in package order; CheckAnswer compares this order
// position by position with the signed run.
std::vector<TFileItem*> AnswerEntries(TUpdateDefinities& set) {
    std::vector<TFileItem*> entries;
    TApplicationItem& app = set.Applicaties().Items(0);
    for (int p = 0; p < app.Packages().Count(); ++p) {
        TFileCollection& files = app.Packages().Items(p).Bestanden();
        for (int f = 0; f < files.Count(); ++f) entries.push_back(&files.Items(f));
    }
    return entries;
}

}  // namespace

// Both pinned folders feed one ring, and an unreadable key in either refuses the whole check
// rather than leaving that folder's keys out.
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
    // Fixed-width digits, so comparing two stamps as strings orders them by time.
    return platform::FormatTime(std::time(nullptr), "%Y%m%d%H%M%S", platform::TimeZone::Utc);
}

void TReleaseCheck::CheckAnswer(TUpdateDefinities& set, int32_t installedLowest,
                                const std::string& nowUtc) {
    // Both maps are rebuilt on each call, so the results of an earlier answer never mix with this
    // one.
    releases_.clear();
    signed_.clear();
    for (int i = 0; i < set.Variables().Count(); ++i) {
        const std::string& name = set.Variables().Items(i).VarName();
        if (IsSystemVariableName(name)) {
            Refuse(Format("Het antwoord definieert de ingebouwde variabele %s",
                          platform::UpperCase(name)));
        }
    }
    // With no application there is nothing to check and signed_ stays empty.
    if (set.Applicaties().Count() == 0) return;
    TApplicationItem& app = set.Applicaties().Items(0);
    VerifyStatements(set, nowUtc, app.VersionIndex());
    // at cannot throw here, because VerifyStatements refuses when the newest release has no
    // statement.
    const TReleaseStatement& newest = releases_.at(app.VersionIndex());
    if (newest.activation != app.ActivatieDatum()) {
        Refuse(Format("Release %d: de activatiedatum %s is niet de ondertekende %s",
                      app.VersionIndex(), app.ActivatieDatum(), newest.activation));
    }
    const std::vector<TSignedEntry> run = SignedRun(Chain(app.VersionIndex(), installedLowest));
    std::unordered_map<std::string, size_t> positions;
    // Place keys are unique because SignedRun draws them from maps keyed by path; for a repeated
    // key, emplace keeps the first position.
    for (size_t i = 0; i < run.size(); ++i) positions.emplace(KeyOf(run[i]), i);

    const std::vector<TFileItem*> entries = AnswerEntries(set);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TFileItem& entry = *entries[i];
        const auto found = positions.find(ClaimedKey(entry));
        // Refuse throws, so found is used below only when it was found and matched.
        if (found == positions.end() || !Matches(entry, run[found->second])) {
            Refuse(Format("Bestand %s (%s) staat niet zo in de ondertekende release %d",
                          entry.Filename(), entry.DestinationDir(), entry.VersieIndex()));
        }
        // An earlier position means that signed entry was already claimed by an earlier answer
        // entry, or this entry is out of order: a duplicate or misplaced entry.
        if (found->second < i) {
            Refuse(
                Format("Bestand %s (%s) staat meer dan eens of niet op zijn plaats in het "
                       "antwoord",
                       entry.Filename(), entry.DestinationDir()));
        }
        // A later position means run[i] was skipped, and it is named as the missing one.
        if (found->second > i) {
            Refuse(
                Format("Het antwoord laat %s van release %d weg", Describe(run[i]), run[i].index));
        }
        // Here found->second equals i, so run[i] is this entry's signed counterpart.
        signed_.emplace(&entry, run[i]);
    }
    // Every entry matched its own position, so a shorter answer lacks the run's tail: 3 entries
    // against a run of 4 name run[3].
    if (entries.size() < run.size()) {
        const TSignedEntry& missing = run[entries.size()];
        Refuse(Format("Het antwoord laat %s van release %d weg", Describe(missing), missing.index));
    }
}

void TReleaseCheck::VerifyStatements(TUpdateDefinities& set, const std::string& nowUtc,
                                     int32_t newest) {
    TAnswerStatements carried;
    try {
        // Parse errors from the statement texts become ETrustError through the catch below.
        carried = StatementsOf(set.Variables());
        // A successor may itself name the next one: rounds go on while one trusts another
        // key, so that texts no trusted key signed cost one look each, however many come.
        std::vector<std::string>& pending = carried.successors;
        for (bool trustedMore = true; trustedMore && !pending.empty();) {
            const size_t before = pending.size();
            std::erase_if(pending,
                          [this](const std::string& text) { return ring_.AcceptSuccessor(text); });
            // Stops when a round accepts none. With successors B (signed by C) and C (signed by a
            // pinned key) listed in that order, round one accepts C, round two accepts B, and
            // round three accepts none.
            trustedMore = pending.size() < before;
        }
    } catch (const EStatementError& e) {
        Refuse(e.Message());
    }
    // When the ring names no store, the first statement read fixes the store that every other
    // statement must share.
    std::string store = ring_.Store();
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
            // Statements older than kStatementVersion lack the store and previous-release fields
            // that the checks below and Chain rely on.
            if (statement.version < kStatementVersion) {
                Refuse(
                    Format("Release %d heeft een verklaring zonder opslag en vorige release: "
                           "de uitgever moet ze in een nieuwe opslag publiceren",
                           index));
            }
            if (store.empty()) store = statement.store;
            if (statement.store != store) {
                Refuse(Format("Release %d hoort bij de opslag %s, niet bij %s", index,
                              statement.store, store));
            }
            // Widened to 64 bits so the subtraction cannot overflow; with a bound of 10, index 120
            // with previous 100 is refused, but index 105 with previous 100 passes.
            if (static_cast<int64_t>(statement.index) - statement.previous > maxIndexJump_) {
                Refuse(Format("Release %d springt meer dan %d boven de vorige release %d", index,
                              maxIndexJump_, statement.previous));
            }
            // try_emplace keeps the first statement read for an index.
            releases_.try_emplace(index, std::move(statement));
        } catch (const EStatementError& e) {
            Refuse(Format("Release %d: %s", index, e.Message()));
        }
    }
    const auto found = releases_.find(newest);
    if (found == releases_.end())
        Refuse(Format("Release %d heeft geen ondertekende verklaring", newest));
    // Only the release installed now must still count: an older one in the window is part
    // of its history, and an installation far behind must still be able to catch up.
    if (!found->second.expires.empty() && found->second.expires < nowUtc)
        Refuse(Format("Release %d is verlopen op %s", newest, found->second.expires));
}

std::vector<int32_t> TReleaseCheck::Chain(int32_t newest, int32_t installedLowest) const {
    std::vector<int32_t> chain;
    // Walks previous links while above installedLowest: newest 7 → 5 → 3 with installed 3 collects
    // 7 and 5; with installed at or above the newest, the chain is empty.
    for (int32_t at = newest; at > installedLowest;) {
        const auto found = releases_.find(at);
        if (found == releases_.end()) {
            Refuse(Format("Het antwoord laat release %d weg (release %d noemt hem als de vorige)",
                          at, chain.empty() ? newest : chain.back()));
        }
        chain.push_back(at);
        at = found->second.previous;
    }
    // Reversed to oldest first, so SignedRun lets later releases override earlier ones.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// What the service's cumulative answer holds, worked out from the statements alone.
std::vector<TSignedEntry> TReleaseCheck::SignedRun(const std::vector<int32_t>& chain) const {
    // Keyed by path, so a later release's change or deletion of a path replaces the earlier one,
    // and each area's entries come out sorted by path.
    std::map<std::string, TSignedEntry> program, data;
    std::vector<TSignedEntry> scripts;
    const auto place = [&](const std::string& area, int32_t index, const std::string& path,
                           TSignedEntry e) {
        if (area != "program" && area != "data")
            Refuse(Format("Release %d verandert %s/%s, een map die geen update kent", index, area,
                          path));
        e.index = index;
        e.area = area;
        SplitPath(path, e.folder, e.name);
        // Excluded names are dropped before insertion, so they never become expected entries and
        // the answer may not carry them.
        if (TUpdateDefinities::IsExcludedFileName(e.name)) return;
        (area == "program" ? program : data).insert_or_assign(path, std::move(e));
    };
    for (const int32_t index : chain) {
        const TReleaseStatement& statement = releases_.at(index);
        for (const TSignedChange& c : statement.changes) {
            TSignedEntry e;
            e.content = {c.size, c.sha256};
            e.flags = c.flags;
            place(c.area, index, c.path, std::move(e));
        }
        // Deletions are applied after changes within one release, so a release that both changes
        // and deletes a path ends with the deletion.
        for (const TSignedDeletion& d : statement.deletions) {
            TSignedEntry e;
            e.kind = TSignedEntry::Kind::Deletion;
            e.flags = TFileFlags{TFileFlag::ffDelete}.Bits();
            place(d.area, index, d.path, std::move(e));
        }
        for (const TSignedScript& s : statement.scripts) {
            // Scripts accumulate across releases in chain order and are never replaced.
            if (TUpdateDefinities::IsExcludedFileName(s.name)) continue;
            TSignedEntry e;
            e.kind = TSignedEntry::Kind::Script;
            e.index = index;
            e.name = s.name;
            e.content = {s.size, s.sha256};
            e.flags = TFileFlags{TFileFlag::ffSQL}.Bits();
            scripts.push_back(std::move(e));
        }
    }
    std::vector<TSignedEntry> run;
    run.reserve(program.size() + data.size() + scripts.size());
    // Program paths first, then data paths, then scripts: the order the answer's entries must
    // follow.
    for (auto* area : {&program, &data}) {
        for (auto& [path, e] : *area) run.push_back(std::move(e));
    }
    for (TSignedEntry& e : scripts) run.push_back(std::move(e));
    return run;
}

void TReleaseCheck::CheckDestinations(TUpdateDefinities& set, const std::string& programRoot,
                                      const std::string& dataRoot) const {
    if (set.Applicaties().Count() == 0) return;
    for (const TFileItem* entry : AnswerEntries(set)) {
        const TSignedEntry* e = SignedEntryOf(*entry);
        // Entries that CheckAnswer did not match are refused, so CheckAnswer must have run on this
        // same set beforehand.
        if (!e) Refuse(Format("Bestand %s is niet gecontroleerd", entry->Filename()));
        std::string expected;
        if (e->kind != TSignedEntry::Kind::Script) {
            const std::string& root = e->area == "program" ? programRoot : dataRoot;
            // A programRoot of "/opt/app" with folder "bin" gives "/opt/app/bin"; an empty folder
            // gives "/opt/app/". A script keeps an empty expected folder.
            expected = root + "/" + e->folder;
        }
        expected = IncludeTrailingPathDelimiter(ToNativePath(expected));
        // Exact text comparison, with no case folding or canonicalising.
        if (entry->DestinationDir() != expected) {
            Refuse(Format("Bestand %s zou in %s komen in plaats van in %s", entry->Filename(),
                          entry->DestinationDir(), expected));
        }
    }
}

const TExpectedContent* TReleaseCheck::ExpectedContentOf(const TFileItem& entry) const {
    const TSignedEntry* e = SignedEntryOf(entry);
    // A deletion carries no SHA-256, so it yields nullptr and its download is not checked.
    return e && !e->content.sha256.empty() ? &e->content : nullptr;
}

const TReleaseCheck::TSignedEntry* TReleaseCheck::SignedEntryOf(const TFileItem& entry) const {
    const auto found = signed_.find(&entry);
    // Points into signed_, so the result is valid only until the next CheckAnswer clears it.
    return found == signed_.end() ? nullptr : &found->second;
}

void TReleaseCheck::CheckDownload(const TFileItem& entry, const std::string& copyPath,
                                  const std::string& received) const {
    const TExpectedContent* expected = ExpectedContentOf(entry);
    if (!expected) return;
    std::string actual = received;
    try {
        // A digest passed in is used as it is; only an empty one makes the copy be read from disk.
        if (actual.empty()) actual = Sha256OfFile(copyPath);
    } catch (const std::exception& ex) {
        Refuse(Format("Bestand %s kan niet worden gecontroleerd: %s", entry.Filename(), ex.what()));
    }
    // The two digests are compared as strings, so they must use the same text form.
    if (actual != expected->sha256) {
        Refuse(Format("Bestand %s is niet het ondertekende bestand van release %d",
                      entry.Filename(), entry.VersieIndex()));
    }
}

}  // namespace tresk
