// The registry class on the real registry: what it writes is there with the types another
// program reads, under any letter case, and goes again with the key.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "platform/Registry.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {
namespace {

// The key is relative to HKEY_CURRENT_USER. SetUp and TearDown delete the same path, so each test
// starts without the key and leaves none.
constexpr const char* kKey = "Software\\TreskTest\\Registry";

class RegistryOnWindows : public ::testing::Test {
protected:
    // The key is also deleted before each test, so one left by an interrupted run cannot make the
    // first OpenKey(kKey, false) succeed.
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Registry"); }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Registry");
    }
};

// Each value of the key as another program sees it: name and type.
std::map<std::string, DWORD> ValueTypes(const std::string& key) {
    // A key that cannot be opened gives an empty map.
    std::map<std::string, DWORD> types;
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::Widen(key).c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS) {
        return types;
    }
    // Values are enumerated by index until RegEnumValueW fails, which ends the walk. Only names
    // and types are asked for, with no data.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The length must be reset each pass, because the call writes back the length of the name
        // it found.
        DWORD length = 256, type = 0;
        if (::RegEnumValueW(handle, i, name, &length, nullptr, &type, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        types[win::Narrow(std::wstring_view(name, length))] = type;
    }
    ::RegCloseKey(handle);
    return types;
}

TEST_F(RegistryOnWindows, WhatItWritesOtherProgramsReadWithTheRightTypes) {
    TRegistry registry(RegistryHive::CurrentUser);
    // With false, OpenKey fails on a missing key. With true, it creates the key.
    ASSERT_FALSE(registry.OpenKey(kKey, false));
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    const std::string text = "Grüße, € \xF0\x9F\x99\x82 and a\r\nline break";
    registry.WriteString("Text", text);
    // The empty name is the key's default value, which the enumeration lists as "".
    registry.WriteString("", "default");
    registry.WriteInteger("Number", -2);
    registry.WriteBinaryData("Bytes", {0, 1, 0xFF});

    // The integer -2 must be stored as REG_DWORD. Strings, including the default value, must be
    // stored as REG_SZ.
    EXPECT_EQ(ValueTypes(kKey), (std::map<std::string, DWORD>{
                                    {"", REG_SZ},
                                    {"Bytes", REG_BINARY},
                                    {"Number", REG_DWORD},
                                    {"Text", REG_SZ},
                                }));
    wchar_t raw[64];
    // The size is given in bytes, not characters. RRF_RT_REG_SZ accepts only a string value.
    DWORD size = sizeof raw;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Registry", L"Text",
                             RRF_RT_REG_SZ, nullptr, raw, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(win::Narrow(raw), text);

    TRegistry reader(RegistryHive::CurrentUser);
    // Leading and trailing backslashes and a different letter case still name the same key. Value
    // names match in any case too.
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\SOFTWARE\\tresktest\\REGISTRY\\"));
    EXPECT_EQ(reader.ReadString("TEXT"), text);
    EXPECT_EQ(reader.ReadString(""), "default");
    EXPECT_EQ(reader.ReadInteger("number"), -2);
    EXPECT_EQ(reader.ReadBinaryData("Bytes"), (std::vector<uint8_t>{0, 1, 0xFF}));
    // A missing string reads as "", but a missing integer throws. A value read as the wrong type
    // throws either way.
    EXPECT_EQ(reader.ReadString("Missing"), "");
    EXPECT_THROW(reader.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reader.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(reader.ReadString("Number"), ERegistryException);
    EXPECT_THROW(reader.ReadBinaryData("Text"), ERegistryException);
    // A key opened read-only refuses writes by throwing and refuses deletes by returning false.
    EXPECT_THROW(reader.WriteString("Text", "x"), ERegistryException);
    EXPECT_FALSE(reader.DeleteValue("Text"));
}

TEST_F(RegistryOnWindows, ValuesAndKeysGoWithTheirDeletion) {
    TRegistry registry(RegistryHive::CurrentUser);
    // Creating the deepest key also creates the keys between.
    ASSERT_TRUE(registry.OpenKey(std::string(kKey) + "\\Below\\Deeper", true));
    registry.WriteInteger("Deep", 1);
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    registry.WriteString("Kept", "yes");
    registry.WriteString("Dropped", "no");

    // Value names match in any case. The second delete finds nothing and returns false.
    EXPECT_TRUE(registry.DeleteValue("dropped"));
    EXPECT_FALSE(registry.DeleteValue("dropped"));
    EXPECT_FALSE(registry.ValueExists("Dropped"));
    EXPECT_TRUE(registry.ValueExists("Kept"));
    EXPECT_EQ(ValueTypes(kKey).count("Dropped"), 0u);

    EXPECT_TRUE(registry.KeyExists(std::string(kKey) + "\\below\\deeper"));
    // DeleteKey removes the whole subtree. An empty name is refused, and the parent "Software"
    // stays.
    EXPECT_TRUE(registry.DeleteKey(kKey));
    EXPECT_FALSE(registry.KeyExists(std::string(kKey) + "\\Below"));
    EXPECT_FALSE(registry.KeyExists(kKey));
    EXPECT_FALSE(registry.DeleteKey(kKey));
    EXPECT_FALSE(registry.DeleteKey(""));
    EXPECT_TRUE(registry.KeyExists("Software"));
    // The key that was open went with it.
    EXPECT_FALSE(registry.ValueExists("Kept"));
    // The key still open was deleted with its tree, so writing through it throws.
    EXPECT_THROW(registry.WriteString("Kept", "again"), ERegistryException);
}

TEST_F(RegistryOnWindows, TheMachineHiveIsReadable) {
    TRegistry registry(RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
    EXPECT_FALSE(registry.ReadString("CurrentBuildNumber").empty());
    // For the machine hive, RegistryHiveFile gives an empty string.
    EXPECT_EQ(RegistryHiveFile(RegistryHive::LocalMachine), "");
}

}  // namespace
}  // namespace tresk::platform
