/*
 * Implements TRegistry on the Windows registry: the object records the hive, the normalized path
 * of the current key and its open and read-only flags, and each read, write or delete opens a
 * fresh Key on that path with just the rights it needs, closing it on return. QueryValue fetches a
 * value's type and bytes, TextOf turns string bytes into UTF-8, and Store checks the flags before
 * any write. A missing value reads as empty from ReadString but throws from ReadInteger and
 * ReadBinaryData.
 */
#include "platform/Registry.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/RegistryFile.h"
#include "platform/Text.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

// Any hive other than LocalMachine maps to HKEY_CURRENT_USER.
HKEY RootKey(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Goes through NormalizeKeyPath, the same form OpenKey records in current_, so later calls reopen
// exactly the key that was opened.
std::wstring KeyName(const std::string& path) {
    return win::Widen(NormalizeKeyPath(path));
}

// A key handle closed on every way out.
class Key {
public:
    Key() = default;
    ~Key() {
        if (key_) ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // ERROR_SUCCESS or the reason the key could not be opened.
    LSTATUS Open(RegistryHive hive, const std::string& path, REGSAM access) {
        return ::RegOpenKeyExW(RootKey(hive), KeyName(path).c_str(), 0, access, &key_);
    }
    // Opens the key if it exists, otherwise creates it and any missing keys above it; non-volatile
    // keys survive a restart.
    LSTATUS Create(RegistryHive hive, const std::string& path, REGSAM access) {
        return ::RegCreateKeyExW(RootKey(hive), KeyName(path).c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, access, nullptr, &key_, nullptr);
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;
};

// Nothing when the key or the value is missing, or the key cannot be read.
std::optional<RawValue> QueryValue(RegistryHive hive, const std::string& path,
                                   const std::string& name) {
    Key key;
    if (key.Open(hive, path, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
    const std::wstring valueName = win::Widen(name);
    RawValue value;
    DWORD size = 0;
    LSTATUS status;
    // The value may grow between asking its size and reading it: ask again.
    do {
        status =
            ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &value.type, nullptr, &size);
        if (status != ERROR_SUCCESS) return std::nullopt;
        value.bytes.resize(size);
        status = ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &value.type,
                                    value.bytes.data(), &size);
    } while (status == ERROR_MORE_DATA);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Shrinks to the size the final read reported, which may be less than the size first asked
    // for.
    value.bytes.resize(size);
    return value;
}

std::string TextOf(const RawValue& value) {
    // A trailing odd byte is dropped: a 7-byte value gives 3 wide characters from its first 6
    // bytes.
    std::wstring text(value.bytes.size() / sizeof(wchar_t), L'\0');
    std::copy(value.bytes.begin(), value.bytes.begin() + text.size() * sizeof(wchar_t),
              reinterpret_cast<uint8_t*>(text.data()));
    // Stored with its terminator, or without one by a careless writer.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return win::Narrow(text);
}

void Store(RegistryHive hive, const std::string& path, bool open, bool readOnly,
           const std::string& name, DWORD type, const void* data, size_t size) {
    // Refused before the registry is touched when no key is open or it was opened read-only; this
    // message carries no system error text.
    if (!open || readOnly) throw ERegistryException("Failed to set data for '" + name + "'");
    Key key;
    // Each write reopens the current key with only KEY_SET_VALUE, so a key deleted or denied since
    // OpenKey fails here with the system's reason.
    LSTATUS status = key.Open(hive, path, KEY_SET_VALUE);
    if (status == ERROR_SUCCESS) {
        status = ::RegSetValueExW(key.get(), win::Widen(name).c_str(), 0, type,
                                  static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    }
    if (status != ERROR_SUCCESS) {
        throw ERegistryException("Failed to set data for '" + name + "' (" +
                                 win::ErrorText(static_cast<DWORD>(status)) + ")");
    }
}

}  // namespace

// Always empty here; the hive argument is not used.
std::string RegistryHiveFile(RegistryHive /*hive*/) {
    return {};
}

// The key is opened only to prove it can be, with read and write rights; the handle closes on
// return and only the path is kept. On failure current_, open_ and readOnly_ keep their earlier
// values.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    Key opened;
    const REGSAM access = KEY_READ | KEY_WRITE;
    if ((canCreate ? opened.Create(root_, key, access) : opened.Open(root_, key, access)) !=
        ERROR_SUCCESS) {
        return false;
    }
    current_ = NormalizeKeyPath(key);
    open_ = true;
    readOnly_ = false;
    return true;
}

// As OpenKey, but with read rights only and readOnly_ set, so the writes and DeleteValue refuse
// this key.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    Key opened;
    if (opened.Open(root_, key, KEY_READ) != ERROR_SUCCESS) return false;
    current_ = NormalizeKeyPath(key);
    open_ = true;
    readOnly_ = true;
    return true;
}

bool TRegistry::KeyExists(const std::string& key) const {
    Key opened;
    // A key we may not read exists all the same.
    const LSTATUS status = opened.Open(root_, key, KEY_QUERY_VALUE);
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string path = NormalizeKeyPath(key);
    if (path.empty()) return false;  // never the whole hive
    // RegDeleteTreeW removes the key together with all its subkeys and values; a missing key gives
    // false rather than an exception.
    const LSTATUS status = ::RegDeleteTreeW(RootKey(root_), win::Widen(path).c_str());
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) {
        throw ERegistryException("Failed to delete key '" + path + "' (" +
                                 win::ErrorText(static_cast<DWORD>(status)) + ")");
    }
    // Compared in upper case since registry names ignore case; the current key closes when it is
    // the deleted one or lies below it, so deleting Software\A closes Software\A\B but not
    // Software\AB.
    const std::string wanted = UpperCase(path);
    const std::string have = UpperCase(current_);
    if (open_ && (have == wanted || have.rfind(wanted + "\\", 0) == 0)) CloseKey();
    return true;
}

bool TRegistry::ValueExists(const std::string& name) const {
    return open_ && QueryValue(root_, current_, name).has_value();
}

std::string TRegistry::ReadString(const std::string& name) const {
    if (!open_) return {};
    const auto value = QueryValue(root_, current_, name);
    if (!value) return {};
    // Only the two string types pass; a REG_EXPAND_SZ comes back with its variables unexpanded.
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    return TextOf(*value);
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    const auto value = open_ ? QueryValue(root_, current_, name) : std::nullopt;
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    // A REG_DWORD of any size but four bytes is refused rather than read in part.
    if (value->type != REG_DWORD || value->bytes.size() != sizeof(uint32_t)) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    uint32_t dword = 0;
    std::copy(value->bytes.begin(), value->bytes.end(), reinterpret_cast<uint8_t*>(&dword));
    // The bytes land in a host-order DWORD and are reinterpreted, so 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(dword);
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) const {
    auto value = open_ ? QueryValue(root_, current_, name) : std::nullopt;
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->type != REG_BINARY) throw ERegistryException("Invalid data type for '" + name + "'");
    return std::move(value->bytes);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    const std::wstring text = win::Widen(value);
    // The size counts the terminating null: "ab" is stored as 6 bytes.
    Store(root_, current_, open_, readOnly_, name, REG_SZ, text.c_str(),
          (text.size() + 1) * sizeof(wchar_t));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    // Stored as its two's-complement bit pattern, so -1 becomes 0xFFFFFFFF and ReadInteger gives
    // -1 back.
    const auto dword = static_cast<uint32_t>(value);
    Store(root_, current_, open_, readOnly_, name, REG_DWORD, &dword, sizeof dword);
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& bytes) {
    Store(root_, current_, open_, readOnly_, name, REG_BINARY, bytes.data(), bytes.size());
}

bool TRegistry::DeleteValue(const std::string& name) {
    // Unlike the writes, a closed or read-only key gives false instead of throwing; so does a
    // value that cannot be deleted.
    if (!open_ || readOnly_) return false;
    Key key;
    if (key.Open(root_, current_, KEY_SET_VALUE) != ERROR_SUCCESS) return false;
    return ::RegDeleteValueW(key.get(), win::Widen(name).c_str()) == ERROR_SUCCESS;
}

}  // namespace tresk::platform
