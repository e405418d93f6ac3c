// Reading and writing one hive file of the registry store in the REGEDIT4 format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tresk::platform {

struct RegistryValue {
    enum class Type { String, DWord, Binary } type = Type::String;
    std::string name;  // empty: the key's default value ("@")
    std::string text;
    uint32_t dword = 0;
    std::vector<uint8_t> bytes;
};

struct RegistryKeyData {
    std::string path;  // without the hive name, e.g. SOFTWARE\Valdane\Omnar
    std::vector<RegistryValue> values;
};

struct RegistryHiveData {
    std::vector<RegistryKeyData> keys;

    RegistryKeyData* Find(const std::string& path);
    const RegistryKeyData* Find(const std::string& path) const;
    // True when the key or a key below it is present.
    bool Exists(const std::string& path) const;
    RegistryKeyData& Create(const std::string& path);
};

// "\SOFTWARE\valdane\omnar\" and "SOFTWARE\valdane\omnar" name the same key.
std::string NormalizeKeyPath(const std::string& path);

RegistryHiveData ParseRegistryFile(const std::string& text, const std::string& hiveName);
std::string SerializeRegistryFile(const RegistryHiveData& data, const std::string& hiveName);

}  // namespace tresk::platform
