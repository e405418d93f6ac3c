/*
 * Turns the REGEDIT4 text of one hive into a list of keys in file order, each with its values in
 * file order, and writes such a list back. ParseRegistryFile walks the text line by line: a
 * bracketed line opens a key through RegistryHiveData::Create, and the value lines below it go
 * through ParseValueLine into that key. Key paths are kept in NormalizeKeyPath form and found
 * without regard to case, so different spellings of one key share one entry.
 */
#include "platform/RegistryFile.h"

#include <cstdio>

#include "platform/Text.h"

namespace tresk::platform {

namespace {

std::string Unescape(const std::string& quoted) {
    std::string out;
    for (size_t i = 0; i < quoted.size(); ++i) {
        // A backslash takes the next character literally; a backslash that ends the text is kept
        // as it is.
        if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
        out += quoted[i];
    }
    return out;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Position of the closing quote of a quoted text that starts at `open`.
size_t ClosingQuote(const std::string& line, size_t open) {
    for (size_t i = open + 1; i < line.size(); ++i) {
        // An escaped character is skipped, so an escaped quote does not end the text.
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<uint8_t> ParseHexBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        size_t comma = text.find(',', i);
        std::string piece =
            Trim(text.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
        // Empty pieces, as after a trailing comma, add no byte; a piece that is not hexadecimal
        // throws from std::stoul, which ParseValueLine catches.
        if (!piece.empty()) bytes.push_back(static_cast<uint8_t>(std::stoul(piece, nullptr, 16)));
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
    return bytes;
}

std::optional<RegistryValue> ParseValueLine(const std::string& line) {
    RegistryValue value;
    size_t rest;
    if (line.rfind("@=", 0) == 0) {
        rest = 2;
    } else if (!line.empty() && line.front() == '"') {
        size_t close = ClosingQuote(line, 0);
        // The quoted name must be followed directly by "="; anything else is not a value line.
        if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=')
            return {};
        value.name = Unescape(line.substr(1, close - 1));
        rest = close + 2;
    } else {
        return {};
    }
    std::string data = line.substr(rest);
    try {
        if (!data.empty() && data.front() == '"') {
            size_t close = ClosingQuote(data, 0);
            value.type = RegistryValue::Type::String;
            value.text = Unescape(
                data.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (data.rfind("dword:", 0) == 0) {
            value.type = RegistryValue::Type::DWord;
            value.dword = static_cast<uint32_t>(std::stoul(data.substr(6), nullptr, 16));
        } else if (data.rfind("hex", 0) == 0 && data.find(':') != std::string::npos) {
            // Any type tag that starts with "hex" and has a colon, such as "hex(2):", reads as
            // binary bytes.
            value.type = RegistryValue::Type::Binary;
            value.bytes = ParseHexBytes(data.substr(data.find(':') + 1));
        } else {
            return {};
        }
    } catch (const std::exception&) {
        return {};  // a damaged value line is skipped rather than losing the whole hive
    }
    return value;
}

}  // namespace

std::string NormalizeKeyPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        char d = c == '/' ? '\\' : c;
        if (d == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += d;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

RegistryKeyData* RegistryHiveData::Find(const std::string& path) {
    // Linear search over all keys on normalized paths, case-insensitively. Pointers into keys stay
    // valid only until Create appends another key.
    const std::string wanted = NormalizeKeyPath(path);
    for (auto& key : keys) {
        if (SameText(key.path, wanted)) return &key;
    }
    return nullptr;
}

const RegistryKeyData* RegistryHiveData::Find(const std::string& path) const {
    return const_cast<RegistryHiveData*>(this)->Find(path);
}

bool RegistryHiveData::Exists(const std::string& path) const {
    const std::string wanted = UpperCase(NormalizeKeyPath(path));
    // The empty path is the hive's root, which always exists.
    if (wanted.empty()) return true;
    for (const auto& key : keys) {
        const std::string have = UpperCase(key.path);
        // The appended backslash keeps "SOFT" from counting as a parent of "SOFTWARE".
        if (have == wanted || have.rfind(wanted + "\\", 0) == 0) return true;
    }
    return false;
}

RegistryKeyData& RegistryHiveData::Create(const std::string& path) {
    // An existing key is returned as it is, so a key listed twice in a file gathers the values of
    // both sections.
    if (auto* existing = Find(path)) return *existing;
    keys.push_back({NormalizeKeyPath(path), {}});
    return keys.back();
}

RegistryHiveData ParseRegistryFile(const std::string& text, const std::string& hiveName) {
    RegistryHiveData data;
    RegistryKeyData* current = nullptr;
    std::string pending;
    size_t i = 0;
    // The loop runs once more at i == size so that a final line without a line break, and an empty
    // text, are still handled; the break below ends it.
    while (i <= text.size()) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, end - i);
        i = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Long binary values continue on the next line after a trailing backslash.
        if (!pending.empty()) line = pending + Trim(line);
        if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
            pending = line.substr(0, line.size() - 1);
            continue;
        }
        pending.clear();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            // The hive name is stripped case-insensitively; the backslash it leaves, as in
            // [HKCU\Software\X] with hive name HKCU, is removed by NormalizeKeyPath inside Create.
            if (UpperCase(path).rfind(UpperCase(hiveName), 0) == 0)
                path = path.substr(hiveName.size());
            current = &data.Create(path);
        } else if (current) {
            // Lines before the first key, such as the REGEDIT4 line, are ignored, and so are blank
            // or unparsable lines within a key.
            if (auto value = ParseValueLine(line)) current->values.push_back(*value);
        }
        if (end == text.size()) break;
    }
    return data;
}

std::string SerializeRegistryFile(const RegistryHiveData& data, const std::string& hiveName) {
    std::string out = "REGEDIT4\r\n";
    for (const auto& key : data.keys) {
        // The root key, with an empty path, is written as the bare hive name.
        out += "\r\n[" + hiveName + (key.path.empty() ? "" : "\\" + key.path) + "]\r\n";
        for (const auto& value : key.values) {
            out += value.name.empty() ? "@=" : "\"" + Escape(value.name) + "\"=";
            switch (value.type) {
                case RegistryValue::Type::String:
                    out += "\"" + Escape(value.text) + "\"";
                    break;
                case RegistryValue::Type::DWord: {
                    char buffer[16];
                    // Eight lowercase hex digits, e.g. 255 becomes dword:000000ff.
                    std::snprintf(buffer, sizeof buffer, "%08x", value.dword);
                    out += std::string("dword:") + buffer;
                    break;
                }
                case RegistryValue::Type::Binary: {
                    // All bytes go on one line, so the written text never needs the continuation
                    // lines the parser accepts.
                    out += "hex:";
                    for (size_t b = 0; b < value.bytes.size(); ++b) {
                        char buffer[4];
                        std::snprintf(buffer, sizeof buffer, "%02x", value.bytes[b]);
                        out += (b ? "," : "") + std::string(buffer);
                    }
                    break;
                }
            }
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace tresk::platform
