/*
 * Implements ProfileFile on the ProfileParser text model: each call reads and parses the whole
 * file, finds the section and key lines, and then reads from or edits the line list. A write
 * serializes the lines in the file's own encoding and line ends and replaces the file atomically.
 * Reads fall back to defaults when anything fails; writes raise EIniFileException.
 */
#include "platform/Profile.h"

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/ProfileParser.h"
#include "platform/Text.h"

namespace tresk::platform {

namespace {

// Readers get the defaults from a file they cannot read, as the profile functions give
// them; a writer must not rebuild a file it could not read, so it raises instead.
ProfileText Load(const std::string& path, bool forWriting) {
    std::string bytes;
    try {
        // When ReadWholeFile returns false, readers and writers both get an empty ProfileText, so
        // a write starts a new file.
        if (!ReadWholeFile(path, bytes)) return {};
    } catch (const EInOutError& e) {
        if (forWriting)
            throw EIniFileException("Unable to write to " + path + " (" + e.Message() + ")");
        return {};
    }
    return ParseProfileText(bytes);
}

// A line break would end the line early and put the rest into the file as lines of their own.
void CheckWritable(const std::string& path, const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw EIniFileException("Unable to write to " + path +
                                " (a line break in a name or value)");
    }
}

void Save(const std::string& path, const ProfileText& text) {
    if (!ReplaceFileAtomically(path, SerializeProfileText(text))) {
        throw EIniFileException("Unable to write to " + path + " (" + std::strerror(errno) + ")");
    }
}

// The limit counts UTF-16 units, so a character outside the basic plane counts as two: a 3000-unit
// value is cut to its first 2047 units.
std::string LimitLength(const std::string& value) {
    std::u16string units = Utf8ToUtf16(value);
    if (units.size() <= kMaxProfileValueUnits) return value;
    units.resize(kMaxProfileValueUnits);
    return Utf16ToUtf8(units);
}

const KeyLine* FindKey(const std::vector<KeyLine>& keys, const std::string& key) {
    for (const auto& entry : keys) {
        // With duplicate keys, the first one in the section wins.
        if (SameText(entry.key, Trim(key))) return &entry;
    }
    return nullptr;
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    ProfileText text = Load(path_, false);
    auto sectionLine = FindSection(text, section);
    if (!sectionLine) return fallback;
    auto keys = KeysOf(text, *sectionLine);
    const KeyLine* entry = FindKey(keys, key);
    return entry ? LimitLength(entry->value) : fallback;
}

int32_t ProfileFile::ReadInteger(const std::string& section, const std::string& key,
                                 int32_t fallback) const {
    std::string value = ReadString(section, key, "");
    if (value.empty()) return fallback;
    return StrToIntDef(value, fallback);
}

bool ProfileFile::ReadBool(const std::string& section, const std::string& key,
                           bool fallback) const {
    // Any nonzero number is true; a value that is not a number gives the default.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool ProfileFile::SectionExists(const std::string& section) const {
    // A header with no key lines below it counts as missing.
    return !ReadSection(section).empty();
}

bool ProfileFile::ValueExists(const std::string& section, const std::string& key) const {
    for (const auto& name : ReadSection(section)) {
        if (SameText(name, Trim(key))) return true;
    }
    return false;
}

std::vector<std::string> ProfileFile::ReadSection(const std::string& section) const {
    ProfileText text = Load(path_, false);
    std::vector<std::string> names;
    auto sectionLine = FindSection(text, section);
    if (!sectionLine) return names;
    for (const auto& entry : KeysOf(text, *sectionLine)) names.push_back(entry.key);
    return names;
}

void ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
    // The check runs before loading, so a line break in the section, key or value raises without
    // touching the file.
    CheckWritable(path_, section + key + value);
    ProfileText text = Load(path_, true);
    const std::string line = Trim(key) + "=" + value;
    auto sectionLine = FindSection(text, section);
    if (!sectionLine) {
        // A new section is set off from non-blank text above it by one empty line.
        if (!text.lines.empty() && !Trim(text.lines.back()).empty()) text.lines.emplace_back();
        text.lines.push_back("[" + Trim(section) + "]");
        text.lines.push_back(line);
        Save(path_, text);
        return;
    }
    auto keys = KeysOf(text, *sectionLine);
    if (const KeyLine* entry = FindKey(keys, key)) {
        // Only the first matching line is replaced, in place, and its key takes the caller's
        // spelling, trimmed.
        text.lines[entry->line] = line;
    } else {
        size_t insertAt = *sectionLine + 1;
        const size_t end = SectionEnd(text, *sectionLine);
        for (size_t i = *sectionLine + 1; i < end; ++i) {
            // The key goes after the section's last non-blank line, so blank lines before the next
            // header stay there: for [a], x=1, a blank line and [b], insertAt is 2 and the blank
            // line stays above [b].
            if (!Trim(text.lines[i]).empty()) insertAt = i + 1;
        }
        text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }
    Save(path_, text);
}

void ProfileFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void ProfileFile::EraseSection(const std::string& section) {
    ProfileText text = Load(path_, true);
    auto sectionLine = FindSection(text, section);
    if (!sectionLine) return;
    const size_t end = SectionEnd(text, *sectionLine);
    // The header and every line up to the next header go, comments and blank lines included.
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*sectionLine),
                     text.lines.begin() + static_cast<std::ptrdiff_t>(end));
    Save(path_, text);
}

void ProfileFile::DeleteKey(const std::string& section, const std::string& key) {
    ProfileText text = Load(path_, true);
    auto sectionLine = FindSection(text, section);
    if (!sectionLine) return;
    auto keys = KeysOf(text, *sectionLine);
    const KeyLine* entry = FindKey(keys, key);
    if (!entry) return;
    // Only the first matching line goes; a later duplicate then becomes the value that reads
    // return.
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(entry->line));
    Save(path_, text);
}

void ProfileFile::ReplaceWithSection(const std::string& section,
                                     const std::vector<Entry>& entries) {
    // A fresh ProfileText is built without loading the file, so the result is UTF-8 without a mark
    // and with CRLF whatever the old file was. Names and values are written as given, without
    // trimming.
    ProfileText text;
    CheckWritable(path_, section);
    text.lines.push_back("[" + section + "]");
    for (const auto& entry : entries) {
        CheckWritable(path_, entry.key + entry.value);
        text.lines.push_back(entry.key + "=" + entry.value);
    }
    Save(path_, text);
}

}  // namespace tresk::platform
