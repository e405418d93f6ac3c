/*
 * Checks that TRegServer records a type library in the registry store and removes it again, and
 * that it refuses files that are not type libraries. MakeTypeLib builds a minimal library in
 * memory from TypeLibFields: a header of little-endian words, optional extra words, a 15-entry
 * segment directory, then a GUID table and a string table. Each test writes those bytes to the
 * temporary folder, calls Register or Unregister through Outcome, which turns a result or a thrown
 * Exception into text, and reads keys back with Value. The fixture points TRESK_REGISTRY_DIR at
 * the temporary folder for the length of each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/comreg/TypeLibrary.h"
#include "core/comreg/u_RegServer.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::TRegistry;
using test::WriteFileBytes;

// The attributes MakeTypeLib writes into the header. The defaults give lcid 0, sysKind 1, version
// 1.0, no type infos, no extra help DLL word and no help file.
struct TypeLibFields {
    uint32_t lcid = 0;
    uint32_t sysKind = 1;
    uint16_t major = 1, minor = 0;
    uint32_t typeInfos = 0;
    bool helpDll = false;
    std::string helpFile;  // empty: none
};

// Appends value as four bytes, lowest first: 0x00010002 becomes 02 00 01 00.
void Put32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Written into every offset or index slot that the built library leaves empty.
constexpr uint32_t kNone = 0xFFFFFFFF;

// A type library as the compilers write it, with only what its attributes need: the
// header, the segment directory, a GUID table whose second entry is the library's, and
// a string table whose second string is the help file.
std::string MakeTypeLib(const TypeLibFields& s) {
    // Sixteen raw bytes of the library's GUID; the registry keys are expected under kGuid below.
    const std::string guid("\x78\x56\x34\x12\xBC\x9A\xF0\xDE\x01\x02\x03\x04\x05\x06\x07\x08", 16);
    // Twenty-four bytes of filler, so the library's 16 bytes start at offset 24 of the table and
    // are followed by 8 bytes of 0xFF.
    std::string guids(24, '\x11');  // another GUID entry first
    guids += guid + std::string(8, '\xFF');
    // The first string is a two-byte length of 3, the three letters and a zero byte: six bytes in
    // all.
    std::string strings(
        "\x03\x00"
        "abc"
        "\x00",
        6);
    // The help string's offset within the table, 6 here. The header points at it only when
    // helpFile is not empty.
    const uint32_t helpAt = static_cast<uint32_t>(strings.size());
    // One length byte and a zero byte, like the two-byte length of the first string, then the text
    // itself.
    strings += std::string(1, static_cast<char>(s.helpFile.size())) + '\0' + s.helpFile;

    std::string header;
    // There are 21 fixed words, so the header is 84 (0x54) bytes before any extra words. The words
    // taken from s hold lcid twice, sysKind with 0x100 added when helpDll is set, and the version
    // with major in the low half and minor in the high half. For version 1.2 that word is
    // 0x00020001.
    for (uint32_t v : {0x5446534Du,
                       0x00010002u,
                       24u,
                       s.lcid,
                       s.lcid,
                       s.sysKind | (s.helpDll ? 0x100u : 0u) | 0x40u,
                       uint32_t{s.major} | (uint32_t{s.minor} << 16),
                       8u,
                       s.typeInfos,
                       kNone,
                       0u,
                       0u,
                       0u,
                       0u,
                       kNone,
                       s.helpFile.empty() ? kNone : helpAt,
                       kNone,
                       0x20u,
                       0x80u,
                       kNone,
                       0u}) {
        Put32(header, v);
    }
    // With helpDll one more word follows, which moves the directory and both tables four bytes on.
    if (s.helpDll) Put32(header, kNone);
    // One word per type info. With typeInfos 3 everything after moves 12 bytes.
    for (uint32_t i = 0; i < s.typeInfos; ++i) Put32(header, kNone);
    // The tables follow the 15-entry directory of 16 bytes per entry. With default fields the GUID
    // table starts at 84 + 240 = 324 and the string table 48 bytes later.
    const uint32_t guidAt = static_cast<uint32_t>(header.size() + 15 * 16);
    const uint32_t stringAt = guidAt + static_cast<uint32_t>(guids.size());
    // Only entries 5 and 8 point at data, the guids and the strings. Every other entry gets offset
    // kNone and length 0. Each entry is four words: offset, length and two fixed words.
    for (int segment = 0; segment < 15; ++segment) {
        const bool guidTable = segment == 5, stringTable = segment == 8;
        Put32(header, guidTable ? guidAt : stringTable ? stringAt : kNone);
        Put32(header, guidTable ? guids.size() : stringTable ? strings.size() : 0);
        Put32(header, kNone);
        Put32(header, 0x0F);
    }
    return header + guids + strings;
}

// The key name the tests expect for the library's GUID.
const std::string kGuid = "{12345678-9ABC-DEF0-0102-030405060708}";

// Lets one EXPECT_EQ compare either a result, as "true" or "false", or an exact failure, as the
// thrown class name and message.
std::string Outcome(const std::function<bool()>& call) {
    try {
        return call() ? "true" : "false";
    } catch (const Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
}

// The default value of a key below HKEY_LOCAL_MACHINE, or "(none)".
std::string Value(const std::string& key) {
    // Reads the key's default value, the one with the empty name.
    TRegistry registry(RegistryHive::LocalMachine);
    if (!registry.OpenKeyReadOnly(key)) return "(none)";
    return registry.ReadString("");
}

class TypeLibraryTest : public ::testing::Test {
protected:
    // Makes registration write into the temporary folder. TearDown removes the variable so later
    // tests do not inherit it.
    void SetUp() override { setenv("TRESK_REGISTRY_DIR", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("TRESK_REGISTRY_DIR"); }
    test::TempDir dir;
};

TEST_F(TypeLibraryTest, RegistrationRecordsTheFileAndHelpFolderUntilUnregistered) {
    // The first case is lcid 0, sysKind 1 and version 1.2 with a help file, whose folder with a
    // trailing slash becomes HELPDIR. The second is lcid 0x409, sysKind 3 and version 10.0, which
    // is expected as "a.0", with three type infos and the extra help DLL word but no help file, so
    // HELPDIR is empty.
    struct Case {
        TypeLibFields fields;
        const char* versionKey;
        const char* fileKey;
        const char* helpDir;
    } cases[] = {
        {{0, 1, 1, 2, 0, false, "/opt/omnar/help/types.chm"},
         "1.2",
         "0\\win32",
         "/opt/omnar/help/"},
        {{0x409, 3, 10, 0, 3, true, ""}, "a.0", "409\\win64", ""},
    };
    for (const auto& c : cases) {
        // The version key is part of the file name, so the two cases never share a file.
        const std::string file = dir.file(std::string("types") + c.versionKey + ".TLB");
        WriteFileBytes(file, MakeTypeLib(c.fields));
        const std::string key = "SOFTWARE\\Classes\\TypeLib\\" + kGuid + "\\" + c.versionKey;
        TRegServer server;
        EXPECT_EQ(Outcome([&] { return server.Register(file); }), "true") << file;
        EXPECT_EQ(Value(key + "\\" + c.fileKey), file);
        EXPECT_EQ(Value(key + "\\HELPDIR"), c.helpDir);
        EXPECT_EQ(Value(key + "\\FLAGS"), "8");
        EXPECT_EQ(Outcome([&] { return server.Unregister(file); }), "true") << file;
        EXPECT_FALSE(TRegistry(RegistryHive::LocalMachine).KeyExists(key));
        // After the first Unregister the version key is gone, so a second one throws EOleSysError
        // instead of returning false.
        EXPECT_EQ(Outcome([&] { return server.Unregister(file); }),
                  "EOleSysError: Error accessing the OLE registry.");
    }
}

// Each input ends before the library is complete: plain text, exactly the 84-byte header, or 30
// bytes into the 48-byte GUID table. Every one must fail to load. The missing HKLM.reg file shows
// that a failed load writes nothing to the store.
TEST_F(TypeLibraryTest, AFileThatIsNoTypeLibraryCannotBeLoaded) {
    const std::string whole = MakeTypeLib({});
    const std::pair<const char*, std::string> cases[] = {
        {"text", "just some text"},
        {"header only", whole.substr(0, 0x54)},
        {"cut in the GUID table", whole.substr(0, 0x54 + 15 * 16 + 30)},
    };
    for (const auto& [what, bytes] : cases) {
        WriteFileBytes(dir.file("bad.tlb"), bytes);
        TRegServer server;
        EXPECT_EQ(Outcome([&] { return server.Register(dir.file("bad.tlb")); }),
                  "EOleSysError: Error loading type library/DLL.")
            << what;
    }
    EXPECT_FALSE(fs::exists(dir.file("HKLM.reg")));
}

// A relative file name is recorded as the absolute path in the current folder.
TEST_F(TypeLibraryTest, ALibraryWithoutFolderIsTheOneInTheCurrentFolder) {
    WriteFileBytes(dir.file("types.tlb"), MakeTypeLib({}));
    const auto previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string here = fs::current_path().string();
    TRegServer server;
    const std::string outcome = Outcome([&] { return server.Register("types.tlb"); });
    // Restores the original folder before any check, so later tests run where they started
    // whatever the outcome.
    fs::current_path(previous);
    EXPECT_EQ(outcome, "true");
    EXPECT_EQ(Value("SOFTWARE\\Classes\\TypeLib\\" + kGuid + "\\1.0\\0\\win32"),
              here + "/types.tlb");
}

}  // namespace
}  // namespace tresk
