/*
 * Reads a few attributes from a type library file in the MSFT layout, and writes or removes their
 * registry entries. LoadTypeLibAttributes reads the whole file into memory and takes the fixed
 * header fields through Reader. It then finds the segment directory after the header and resolves
 * the GUID and the help-file name through the GUID and string segments. Every read is
 * bounds-checked, and every failure is logged and raised as EOleSysError. RegisterTypeLib fills
 * the key that TypeLibVersionKey builds and UnRegisterTypeLib deletes it, so both must be given
 * the same attributes.
 */
#include "core/comreg/TypeLibrary.h"

#include "core/common/Format.h"
#include "core/common/u_Debug.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"

namespace tresk {

namespace {

constexpr uint32_t kMagic = 0x5446534D;  // "MSFT"
// The fixed header must be present in full before any of its fields is read.
constexpr size_t kHeaderSize = 0x54;
// This bit of the flags field at 0x14 adds a 4-byte help library offset after the header.
constexpr uint32_t kHelpDllFlag = 0x100;
constexpr size_t kSegmentCount = 15;
// Each directory entry is 16 bytes long; segmentOffset reads its first 4 bytes as the segment's
// file offset.
constexpr size_t kSegmentSize = 16;
constexpr size_t kGuidSegment = 5;
constexpr size_t kStringSegment = 8;

// Never returns: it logs the reason and then throws, so no check needs a value after a failure.
[[noreturn]] void CannotLoad(const std::string& path, const std::string& why) {
    TDebug::LogFmt("Type library \"%s\": %s", "TRegServer", path, why);
    throw EOleSysError(kTypeErrorCantLoadLibrary, "Error loading type library/DLL.");
}

class Reader {
public:
    Reader(const std::string& bytes, const std::string& path) : bytes_(bytes), path_(path) {}

    uint32_t U32(size_t at) const { return static_cast<uint32_t>(Bytes(at, 4)); }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(Bytes(at, 2)); }
    uint8_t U8(size_t at) const { return static_cast<uint8_t>(Bytes(at, 1)); }
    std::string Text(size_t at, size_t length) const {
        if (at > bytes_.size() || length > bytes_.size() - at) CannotLoad(path_, "text outside");
        return bytes_.substr(at, length);
    }
    // An offset field of the file: -1 means none.
    static bool Present(uint32_t field) { return field != 0xFFFFFFFF; }

private:
    // Reads little-endian, with the byte at `at` lowest. The range test is written as count > size
    // - at so that at + count is never computed and cannot overflow.
    uint64_t Bytes(size_t at, size_t count) const {
        if (at > bytes_.size() || count > bytes_.size() - at) CannotLoad(path_, "field outside");
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at + i])) << (8 * i);
        }
        return value;
    }
    // Holds references only, so a Reader must not outlive the string and path passed to its
    // constructor.
    const std::string& bytes_;
    const std::string& path_;
};

const char* SysKindName(uint32_t sysKind) {
    switch (sysKind) {
        case 0:
            return "win16";
        case 2:
            return "mac";
        case 3:
            return "win64";
        default:
            // Value 1 and any unknown value are both named "win32".
            return "win32";
    }
}

}  // namespace

TTypeLibAttr LoadTypeLibAttributes(const std::string& path) {
    std::string bytes;
    try {
        if (!platform::ReadWholeFile(path, bytes)) CannotLoad(path, "missing");
    } catch (const EInOutError& e) {
        CannotLoad(path, e.Message());
    }
    const Reader in(bytes, path);
    if (bytes.size() < kHeaderSize || in.U32(0) != kMagic) CannotLoad(path, "no MSFT header");

    TTypeLibAttr attributes;
    const uint32_t guidOffset = in.U32(0x08);
    attributes.lcid = in.U32(0x0C);
    const uint32_t varFlags = in.U32(0x14);
    attributes.sysKind = varFlags & 0x0F;
    const uint32_t version = in.U32(0x18);
    attributes.majorVersion = static_cast<uint16_t>(version & 0xFFFF);
    // Major is in the low 16 bits and minor in the high 16 bits: 0x00020001 gives version 1.2.
    attributes.minorVersion = static_cast<uint16_t>(version >> 16);
    attributes.libFlags = in.U32(0x1C);
    const uint32_t typeInfoCount = in.U32(0x20);
    const uint32_t helpFileOffset = in.U32(0x3C);
    // Each type info takes a 4-byte offset, so a count above a quarter of the file size cannot
    // fit. Rejecting it here also bounds the product used for directory below.
    if (typeInfoCount > bytes.size() / 4) CannotLoad(path, "type info count");

    // After the header: a help library offset when flagged, one offset per type info,
    // then the directory of segments.
    const size_t directory =
        kHeaderSize + ((varFlags & kHelpDllFlag) ? 4 : 0) + size_t{typeInfoCount} * 4;
    // Example of the directory position: with the help flag set and 3 type infos, directory = 0x54
    // + 4 + 12 = 0x64.
    auto segmentOffset = [&](size_t segment) {
        return size_t{in.U32(directory + segment * kSegmentSize)};
    };
    // Reads the last 4 bytes of the 15-entry directory only for Reader's bounds check, so a
    // truncated directory fails here before any segment offset is used.
    in.U32(directory + kSegmentCount * kSegmentSize - 4);  // the whole directory is there

    if (!Reader::Present(guidOffset)) CannotLoad(path, "no library identifier");
    // The header's GUID offset is relative to the start of the GUID segment, entry 5 of the
    // directory.
    const size_t guid = segmentOffset(kGuidSegment) + guidOffset;
    // The first three fields are read as little-endian numbers and the last eight bytes in file
    // order, all as upper-case hexadecimal.
    attributes.guid = Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", in.U32(guid),
                             in.U16(guid + 4), in.U16(guid + 6), in.U8(guid + 8), in.U8(guid + 9),
                             in.U8(guid + 10), in.U8(guid + 11), in.U8(guid + 12), in.U8(guid + 13),
                             in.U8(guid + 14), in.U8(guid + 15));
    if (Reader::Present(helpFileOffset)) {
        const size_t at = segmentOffset(kStringSegment) + helpFileOffset;
        // A string-segment entry starts with a 2-byte length, and the text follows 2 bytes later.
        attributes.helpFile = in.Text(at + 2, in.U16(at));
    }
    return attributes;
}

std::string TypeLibVersionKey(const TTypeLibAttr& attributes) {
    // Major and minor are written in lower-case hexadecimal without padding, so version 10.0 gives
    // "a.0".
    return Format("SOFTWARE\\Classes\\TypeLib\\%s\\%x.%x", attributes.guid, attributes.majorVersion,
                  attributes.minorVersion);
}

void RegisterTypeLib(const TTypeLibAttr& attributes, const std::string& path,
                     const std::string& helpDir) {
    const std::string key = TypeLibVersionKey(attributes);
    // Three keys are written: key\lcid\platform with the file path (the lcid in hexadecimal),
    // FLAGS with the decimal flags, and HELPDIR.
    const std::pair<std::string, std::string> values[] = {
        {key + Format("\\%x\\%s", attributes.lcid, SysKindName(attributes.sysKind)), path},
        {key + "\\FLAGS", Format("%u", attributes.libFlags)},
        {key + "\\HELPDIR", helpDir},
    };
    try {
        platform::TRegistry registry(platform::RegistryHive::LocalMachine);
        for (const auto& [subKey, value] : values) {
            registry.OpenKey(subKey, true);
            // Each subkey's text is written as its default, unnamed value.
            registry.WriteString("", value);
        }
    } catch (const platform::ERegistryException& e) {
        TDebug::LogFmt("RegisterTypeLib: %s", "TRegServer", e.Message());
        throw EOleSysError(kTypeErrorRegistryAccess, "Error accessing the OLE registry.");
    }
}

void UnRegisterTypeLib(const TTypeLibAttr& attributes) {
    try {
        platform::TRegistry registry(platform::RegistryHive::LocalMachine);
        // Only a successful delete returns. A false result and a registry exception both reach the
        // throw below, but only the exception is logged.
        if (registry.DeleteKey(TypeLibVersionKey(attributes))) return;
    } catch (const platform::ERegistryException& e) {
        TDebug::LogFmt("UnRegisterTypeLib: %s", "TRegServer", e.Message());
    }
    throw EOleSysError(kTypeErrorRegistryAccess, "Error accessing the OLE registry.");
}

}  // namespace tresk
