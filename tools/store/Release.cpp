/*
 * Turns a TRelease into its tab-separated record text and back, with the area and flag names both
 * directions share. The writer puts out the format line, four header lines and one line per entry.
 * The reader demands the format line first, takes the other keys in any order, and raises
 * EStoreError naming origin and line number. Flags go through kFlagNames, where position i stands
 * for static_cast<TFileFlag>(i).
 */
#include "Release.h"

#include <array>
#include <charconv>
#include <utility>

#include "StoreError.h"
#include "platform/Text.h"

namespace tresk::store {

namespace {

// Both FlagsToText and FlagsFromText turn a position here into the flag member with that value, so
// reordering the names would change what every stored record means.
constexpr std::array<const char*, 11> kFlagNames = {
    "ffPreExec", "ffPostExec", "ffUnregisterAX", "ffRegisterAX", "ffDelete",   "ffOverwrite",
    "ffSQL",     "ffUnZip",    "ffIsAccessSQL",  "ffIsMSSQL",    "ffTemporary"};

// The reader compares the first line with this exactly, so a record with any other version number
// is refused as "not a release record".
constexpr const char* kFormatLine = "tresk-release\t1";

// Always yields at least one field: "a\tb" gives {"a","b"}, "" gives {""}, and a trailing tab
// gives a final empty field, which the field-count checks in the reader count.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
        fields.push_back(line.substr(from, tab - from));
        from = tab + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

// Accepts only a whole decimal that fits int32, with an optional leading minus: "12x", "" and
// "3000000000" all return false.
bool ToInt32(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && at == end;
}

}  // namespace

const char* AreaName(TArea area) {
    switch (area) {
        case TArea::Program:
            return "program";
        case TArea::Data:
            return "data";
        case TArea::Database:
            return "database";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// Inverse of AreaName; on false, area keeps whatever it held before.
bool AreaFromName(const std::string& name, TArea& area) {
    for (TArea candidate : {TArea::Program, TArea::Data, TArea::Database}) {
        if (name == AreaName(candidate)) {
            area = candidate;
            return true;
        }
    }
    return false;
}

// Names come out in array order, not the order they were set: ffSQL plus ffPreExec gives
// "ffPreExec,ffSQL", and no flags gives "".
std::string FlagsToText(TFileFlags flags) {
    std::string text;
    for (size_t i = 0; i < kFlagNames.size(); ++i) {
        if (!flags.Contains(static_cast<TFileFlag>(i))) continue;
        if (!text.empty()) text += ",";
        text += kFlagNames[i];
    }
    return text;
}

// Empty text gives no flags and true; an empty name between commas, as in ",ffSQL", matches no
// entry and gives false.
bool FlagsFromText(const std::string& text, TFileFlags& flags) {
    flags = {};
    size_t from = 0;
    while (from < text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        const std::string name = text.substr(from, comma - from);
        bool known = false;
        for (size_t i = 0; i < kFlagNames.size() && !known; ++i) {
            if (name == kFlagNames[i]) {
                flags.Include(static_cast<TFileFlag>(i));
                known = true;
            }
        }
        // On failure, flags may already hold the names read before the unknown one.
        if (!known) return false;
        from = comma + 1;
    }
    return true;
}

// Values are written unescaped, so they read back the same only when they hold no tab or line
// break; signedStatement and succession are not part of this text.
std::string WriteReleaseRecord(const TRelease& release) {
    std::string text = std::string(kFormatLine) + "\n";
    text += "index\t" + std::to_string(release.index) + "\n";
    text += "activate\t" + release.activate + "\n";
    text += "published\t" + release.published + "\n";
    text += "description\t" + release.description + "\n";
    for (const TReleaseEntry& entry : release.entries) {
        switch (entry.kind) {
            case TEntryKind::Change:
                // With no flags the line ends in a tab, e.g. "change\tprogram\tx.dll\t10\t-5\t",
                // which splits into six fields whose last, empty one FlagsFromText accepts; the
                // crc is written signed and may be negative.
                text += std::string("change\t") + AreaName(entry.area) + "\t" + entry.path + "\t" +
                        std::to_string(entry.size) + "\t" + std::to_string(entry.crc) + "\t" +
                        FlagsToText(entry.flags) +
                        (entry.sha256.empty() ? "" : "\t" + entry.sha256) + "\n";
                break;
            case TEntryKind::Delete:
                // No flags column: the reader gives every deletion ffDelete itself.
                text += std::string("delete\t") + AreaName(entry.area) + "\t" + entry.path + "\n";
                break;
            case TEntryKind::Script:
                // No area column: the reader puts every script in TArea::Database with ffSQL.
                text += "script\t" + entry.path + "\t" + std::to_string(entry.size) + "\t" +
                        std::to_string(entry.crc) +
                        (entry.sha256.empty() ? "" : "\t" + entry.sha256) + "\n";
                break;
        }
    }
    return text;
}

TRelease ReadReleaseRecord(const std::string& text, const std::string& origin) {
    TRelease release;
    bool seenFormat = false, seenIndex = false;
    int lineNumber = 0;
    for (const std::string& line : platform::SplitTextLines(text)) {
        ++lineNumber;
        // Builds the error as "origin:line: why", counting every line SplitTextLines yields, blank
        // ones included.
        auto fail = [&](const std::string& why) {
            return EStoreError(origin + ":" + std::to_string(lineNumber) + ": " + why);
        };
        if (lineNumber == 1) {
            if (line != kFormatLine) throw fail("not a release record");
            seenFormat = true;
            continue;
        }
        // f[0] always exists, since SplitTabs returns at least one field.
        const std::vector<std::string> f = SplitTabs(line);
        const std::string& key = f[0];
        // A known key with the wrong field count falls through to "unknown line"; a repeated key
        // overwrites the earlier value.
        if (key == "index" && f.size() == 2) {
            if (!ToInt32(f[1], release.index)) throw fail("bad index");
            seenIndex = true;
        } else if (key == "activate" && f.size() == 2) {
            release.activate = f[1];
        } else if (key == "published" && f.size() == 2) {
            release.published = f[1];
        } else if (key == "description" && f.size() == 2) {
            release.description = f[1];
        } else if (key == "change" && (f.size() == 6 || f.size() == 7)) {
            TReleaseEntry entry;
            // Database is refused here and for deletions: database entries exist only as script
            // lines.
            if (!AreaFromName(f[1], entry.area) || entry.area == TArea::Database || f[2].empty() ||
                !ToInt32(f[3], entry.size) || !ToInt32(f[4], entry.crc) ||
                !FlagsFromText(f[5], entry.flags)) {
                throw fail("bad change entry");
            }
            entry.path = f[2];
            if (f.size() == 7) entry.sha256 = f[6];
            release.entries.push_back(std::move(entry));
        } else if (key == "delete" && f.size() == 3) {
            TReleaseEntry entry;
            entry.kind = TEntryKind::Delete;
            if (!AreaFromName(f[1], entry.area) || entry.area == TArea::Database || f[2].empty()) {
                throw fail("bad delete entry");
            }
            entry.path = f[2];
            entry.flags = {TFileFlag::ffDelete};
            release.entries.push_back(std::move(entry));
        } else if (key == "script" && (f.size() == 4 || f.size() == 5)) {
            TReleaseEntry entry;
            entry.kind = TEntryKind::Script;
            entry.area = TArea::Database;
            if (f[1].empty() || !ToInt32(f[2], entry.size) || !ToInt32(f[3], entry.crc)) {
                throw fail("bad script entry");
            }
            entry.path = f[1];
            entry.flags = {TFileFlag::ffSQL};
            if (f.size() == 5) entry.sha256 = f[4];
            release.entries.push_back(std::move(entry));
        } else if (!line.empty()) {
            throw fail("unknown line");
        }
    }
    // Reached only when no line was read at all.
    if (!seenFormat) throw EStoreError(origin + ": not a release record");
    if (!seenIndex) throw EStoreError(origin + ": the record has no index");
    return release;
}

// "a/b/c.dll" gives "c.dll"; a path without a slash is returned whole.
std::string EntryFileName(const TReleaseEntry& entry) {
    const size_t slash = entry.path.rfind('/');
    return slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
}

// "a/b/c.dll" gives "a/b"; "c.dll" gives "".
std::string EntryFolder(const TReleaseEntry& entry) {
    const size_t slash = entry.path.rfind('/');
    return slash == std::string::npos ? std::string() : entry.path.substr(0, slash);
}

}  // namespace tresk::store
