/*
 * Emulates a Windows-style registry on POSIX, with one text file per hive found by
 * RegistryHiveFile. Every TRegistry call loads and parses the whole hive anew; between calls only
 * the open key path and its open and read-only flags are kept. Each write takes HiveWriteLock on a
 * sibling .lock file, reloads the hive so that a read error raises instead of being taken for an
 * empty hive, changes the data and replaces the file through ReplaceFileAtomically. Value names
 * match without regard to case through SameText.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/RegistryFile.h"
#include "platform/Text.h"

namespace tresk::platform {

namespace {

std::string HiveName(RegistryHive hive) {
    // The root name written into the file text, used both for parsing and for serialising.
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// A hive that cannot be read looks empty to readers, as keys that cannot be opened do; a
// writer must not replace it by what it holds itself, so it raises instead.
RegistryHiveData LoadHive(RegistryHive hive, bool forWriting = false) {
    std::string bytes;
    try {
        // A file that ReadWholeFile reports as absent gives an empty hive, for writers too.
        if (!ReadWholeFile(RegistryHiveFile(hive), bytes)) return {};
    } catch (const EInOutError& e) {
        if (forWriting) throw ERegistryException(e.Message());
        return {};
    }
    return ParseRegistryFile(DecodeTextFile(bytes), HiveName(hive));
}

// Serialises read-modify-write of one hive between processes, so that two writers do not
// lose each other's values.
class HiveWriteLock {
public:
    explicit HiveWriteLock(RegistryHive hive) : fd_(OpenLockFile(RegistryHiveFile(hive))) {
        // LOCK_EX waits while another process holds the lock; the lock lasts as long as fd_ stays
        // open.
        if (!fd_.valid() || ::flock(fd_.get(), LOCK_EX) != 0) {
            throw ERegistryException("Cannot lock " + RegistryHiveFile(hive) + " (" +
                                     std::strerror(errno) + ")");
        }
    }

private:
    static int OpenLockFile(const std::string& hiveFile) {
        std::error_code ignored;
        // The hive's folder is made first, so the lock file can be created on first use; a failure
        // here shows up as a failed open.
        std::filesystem::create_directories(std::filesystem::path(hiveFile).parent_path(), ignored);
        return ::open((hiveFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }

    FileDescriptor fd_;
};

void SaveHive(RegistryHive hive, const RegistryHiveData& data) {
    const std::string file = RegistryHiveFile(hive);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    // The message carries errno from the failed replacement.
    if (!ReplaceFileAtomically(file, SerializeRegistryFile(data, HiveName(hive)))) {
        throw ERegistryException("Failed to set data in " + file + " (" + std::strerror(errno) +
                                 ")");
    }
}

const RegistryValue* FindValue(const RegistryKeyData* key, const std::string& name) {
    if (!key) return nullptr;
    for (const auto& value : key->values) {
        if (SameText(value.name, name)) return &value;
    }
    return nullptr;
}

}  // namespace

std::string RegistryHiveFile(RegistryHive hive) {
    const char* dir = std::getenv("TRESK_REGISTRY_DIR");
    const std::string file = hive == RegistryHive::LocalMachine ? "HKLM.reg" : "HKCU.reg";
    // TRESK_REGISTRY_DIR places both hives; otherwise HKLM is under /etc/tresk and HKCU under
    // XDG_CONFIG_HOME/tresk or ~/.config/tresk, so HOME=/home/u gives
    // /home/u/.config/tresk/HKCU.reg.
    if (dir && *dir) return std::string(dir) + "/" + file;
    if (hive == RegistryHive::LocalMachine) return "/etc/tresk/" + file;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/tresk/" + file;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/tresk/" + file;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    // The existence check runs without the lock; creation then locks and reloads, so it works on
    // the hive as it stands at that moment.
    if (!LoadHive(root_).Exists(key)) {
        if (!canCreate) return false;
        HiveWriteLock lock(root_);
        RegistryHiveData data = LoadHive(root_, true);
        data.Create(key);
        SaveHive(root_, data);
    }
    current_ = NormalizeKeyPath(key);
    open_ = true;
    // A key opened through this method is writable, even when it existed already.
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    if (!LoadHive(root_).Exists(key)) return false;
    current_ = NormalizeKeyPath(key);
    open_ = true;
    readOnly_ = true;
    return true;
}

bool TRegistry::KeyExists(const std::string& key) const {
    return LoadHive(root_).Exists(key);
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string wanted = UpperCase(NormalizeKeyPath(key));
    if (wanted.empty()) return false;  // never the whole hive
    // Paths are compared upper-cased, and a key counts as below only after a backslash: deleting
    // A\B removes A\B and A\B\C but not A\BC.
    auto atOrBelow = [&wanted](const std::string& path) {
        const std::string have = UpperCase(path);
        return have == wanted || have.rfind(wanted + "\\", 0) == 0;
    };
    HiveWriteLock lock(root_);
    RegistryHiveData data = LoadHive(root_, true);
    // When nothing matched, the hive is not saved.
    if (std::erase_if(data.keys, [&](const RegistryKeyData& k) { return atOrBelow(k.path); }) ==
        0) {
        return false;
    }
    SaveHive(root_, data);
    // The open key is closed if it was among those deleted.
    if (open_ && atOrBelow(current_)) CloseKey();
    return true;
}

bool TRegistry::ValueExists(const std::string& name) const {
    if (!open_) return false;
    // Read without the lock; Find gives null for a missing key, and FindValue then gives null as
    // well.
    RegistryHiveData data = LoadHive(root_);
    return FindValue(data.Find(current_), name) != nullptr;
}

std::string TRegistry::ReadString(const std::string& name) const {
    if (!open_) return {};
    RegistryHiveData data = LoadHive(root_);
    const RegistryValue* value = FindValue(data.Find(current_), name);
    if (!value) return {};
    // A missing value reads as empty, but a value of another type raises.
    if (value->type != RegistryValue::Type::String) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    return value->text;
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    RegistryHiveData data = LoadHive(root_);
    // Unlike ReadString, a closed key or a missing value raises.
    const RegistryValue* value = open_ ? FindValue(data.Find(current_), name) : nullptr;
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->type != RegistryValue::Type::DWord) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    // Stored unsigned, so 0xFFFFFFFF reads back as -1.
    return static_cast<int32_t>(value->dword);
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) const {
    RegistryHiveData data = LoadHive(root_);
    const RegistryValue* value = open_ ? FindValue(data.Find(current_), name) : nullptr;
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->type != RegistryValue::Type::Binary) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    return value->bytes;
}

namespace {

void Store(RegistryHive root, const std::string& keyPath, bool open, bool readOnly,
           RegistryValue value) {
    // Refuses when no key is open or the key was opened through OpenKeyReadOnly.
    if (!open || readOnly) throw ERegistryException("Failed to set data for '" + value.name + "'");
    // The export format has no way to carry a line break inside a name or text.
    if ((value.name + value.text).find_first_of("\r\n") != std::string::npos) {
        throw ERegistryException("Invalid data for '" + value.name + "': a line break");
    }
    HiveWriteLock lock(root);
    RegistryHiveData data = LoadHive(root, true);
    // Create is used for an existing key too; a same-named value is then looked for among the
    // values of the key it returns.
    RegistryKeyData& key = data.Create(keyPath);
    for (auto& existing : key.values) {
        if (SameText(existing.name, value.name)) {
            // The stored spelling of the name is kept, so writing "count" over "Count" leaves the
            // name Count.
            value.name = existing.name;
            existing = std::move(value);
            SaveHive(root, data);
            return;
        }
    }
    key.values.push_back(std::move(value));
    SaveHive(root, data);
}

}  // namespace

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    RegistryValue v;
    v.type = RegistryValue::Type::String;
    v.name = name;
    v.text = value;
    Store(root_, current_, open_, readOnly_, std::move(v));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    RegistryValue v;
    v.type = RegistryValue::Type::DWord;
    v.name = name;
    // Stored by bit pattern, so -1 becomes 0xFFFFFFFF.
    v.dword = static_cast<uint32_t>(value);
    Store(root_, current_, open_, readOnly_, std::move(v));
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& bytes) {
    RegistryValue v;
    v.type = RegistryValue::Type::Binary;
    v.name = name;
    v.bytes = bytes;
    Store(root_, current_, open_, readOnly_, std::move(v));
}

bool TRegistry::DeleteValue(const std::string& name) {
    // Returns false for a closed or read-only key, where Store raises.
    if (!open_ || readOnly_) return false;
    HiveWriteLock lock(root_);
    RegistryHiveData data = LoadHive(root_, true);
    RegistryKeyData* key = data.Find(current_);
    if (!key) return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (SameText(it->name, name)) {
            // Only the first value whose name matches, in any case, is erased.
            key->values.erase(it);
            SaveHive(root_, data);
            return true;
        }
    }
    return false;
}

}  // namespace tresk::platform
