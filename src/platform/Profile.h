// Ini files read and written with the rules of the Windows profile functions: every
// call reads the file anew, names compare without regard to case, writes are atomic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tresk::platform {

class EIniFileException : public Exception {
public:
    explicit EIniFileException(const std::string& message)
        : Exception(message, "EIniFileException") {}
};

// Longest value text the profile functions hand back (their 2048-unit buffer).
constexpr size_t kMaxProfileValueUnits = 2047;

class ProfileFile {
public:
    explicit ProfileFile(std::string path);
    const std::string& FileName() const { return path_; }

    // Reading: a missing file, section or key gives the default.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // An empty or non-numeric value gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    // A section counts only when it holds at least one key.
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const;

    // Writing: creates the file and the section when missing; raises EIniFileException.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    struct Entry {
        std::string key;
        std::string value;
    };
    // Replaces the whole file in one atomic step with one section holding these keys.
    void ReplaceWithSection(const std::string& section, const std::vector<Entry>& entries);

private:
    std::string path_;
};

}  // namespace tresk::platform
