// The registry: on Windows the real one; on Linux a store of one REGEDIT4 text file per hive
// (HKLM.reg, HKCU.reg) that stands in for it. Key and value names compare without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tresk::platform {

class ERegistryException : public Exception {
public:
    explicit ERegistryException(const std::string& message)
        : Exception(message, "ERegistryException") {}
};

enum class RegistryHive { LocalMachine, CurrentUser };

// $TRESK_REGISTRY_DIR/HKLM.reg or /etc/tresk/HKLM.reg; $TRESK_REGISTRY_DIR/HKCU.reg or
// $XDG_CONFIG_HOME/tresk/HKCU.reg (~/.config/tresk/HKCU.reg). Empty on Windows, which has
// no hive files of ours.
std::string RegistryHiveFile(RegistryHive hive);

// A key opened on a hive, in the manner of the class library's registry object: open a
// key, read or write its values, close it. Every operation opens the key anew. In the store
// every read loads the file and every write replaces it atomically; the store refuses a line
// break in a name or text, which its file format cannot carry and the real registry can.
class TRegistry {
public:
    explicit TRegistry(RegistryHive root = RegistryHive::CurrentUser) : root_(root) {}

    void SetRootKey(RegistryHive root) { root_ = root; }
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey() { current_.clear(), open_ = false; }
    bool KeyExists(const std::string& key) const;
    // Removes the key with its values and every key below it; false when there was none.
    bool DeleteKey(const std::string& key);

    bool ValueExists(const std::string& name) const;
    // A missing value reads as the empty text; a value of another type raises.
    std::string ReadString(const std::string& name) const;
    // Missing values and values of another type raise.
    int32_t ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    std::vector<uint8_t> ReadBinaryData(const std::string& name) const;

    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteBinaryData(const std::string& name, const std::vector<uint8_t>& data);
    bool DeleteValue(const std::string& name);

private:
    RegistryHive root_;
    std::string current_;
    bool open_ = false;
    bool readOnly_ = false;
};

}  // namespace tresk::platform
