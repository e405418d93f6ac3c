// ReadFileCRC: the content hash a downloaded file is checked against. It hashes the raw
// bytes as 16-bit little-endian units, up to the first zero unit of each block.

#include <array>
#include <cerrno>
#include <cstring>

#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace tresk {

namespace {

// Only kBlockRead bytes are ever read into a block of this size. The byte at index 8191 is
// therefore always zero, and at most 4096 units are hashed per block.
constexpr int32_t kBlockBytes = 16384;
constexpr int32_t kBlockRead = 8191;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& fileName)
        : name_(fileName), fd_(platform::OpenFile(fileName, platform::kOpenRead)) {
        if (!fd_.valid())
            throw EInOutError("Cannot open file \"" + name_ + "\". " + std::strerror(errno));
    }

    // Reads exactly count bytes at offset; fewer bytes is an error.
    void ReadExactly(char* buffer, size_t count, int64_t offset) {
        size_t done = 0;
        while (done < count) {
            const int64_t n = platform::ReadAt(fd_.get(), buffer + done, count - done,
                                               offset + static_cast<int64_t>(done));
            // An interrupted read is retried. A zero-byte read means the file ended before count
            // bytes arrived.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw EInOutError("Cannot read file \"" + name_ + "\". " + std::strerror(errno));
            if (n == 0) throw EInOutError("Read beyond end of file \"" + name_ + "\"");
            done += static_cast<size_t>(n);
        }
    }

private:
    std::string name_;
    platform::FileDescriptor fd_;
};

// Hash of a zero-padded block taken as little-endian units up to its first zero unit.
uint32_t BlockHash(const std::array<unsigned char, kBlockBytes>& block) {
    std::array<char16_t, kBlockBytes / 2> units{};
    size_t count = 0;
    for (; count < units.size(); ++count) {
        // The units are little-endian: bytes 0x41 0x00 form unit 0x0041. A block that starts with
        // two zero bytes hashes to 0.
        const auto unit = static_cast<char16_t>(block[2 * count] | (block[2 * count + 1] << 8));
        if (unit == 0) break;
        units[count] = unit;
    }
    return TextHash(units.data(), count);
}

uint32_t HashOfFile(const std::string& fileName, int32_t size) {
    ReadOnlyFile file(fileName);
    // In the first block, files smaller than kBlockRead lose their last byte: for size 5, bytes 0
    // to 3 are read, and size 1 reads nothing and hashes to 0.
    const int32_t first = size >= kBlockRead ? kBlockRead : size - 1;
    const int32_t last = size >= kBlockRead ? kBlockRead : size;

    std::array<unsigned char, kBlockBytes> block{};
    file.ReadExactly(reinterpret_cast<char*>(block.data()), static_cast<size_t>(first), 0);
    uint32_t hash = BlockHash(block);
    // A second block is read only for files larger than kBlockBytes, and it is taken from the end:
    // for size 20000 it covers offsets 11809 to 19999. A file of 10000 bytes never has bytes 8191
    // onward hashed.
    if (size > kBlockBytes) {
        block.fill(0);
        file.ReadExactly(reinterpret_cast<char*>(block.data()), static_cast<size_t>(last),
                         size - last);
        hash ^= BlockHash(block);
    }
    return hash;
}

}  // namespace

uint32_t TextHash(const char16_t* units, size_t count) {
    uint32_t h = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each unit is shifted in four bits at a time. The top nibble g is folded into bits 4 to 7
        // and then cleared, which keeps h below 2^28: units 0x41, 0x42 give 0x452.
        h = (h << 4) + units[i];
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

int32_t ReadFileCRC(const std::string& fileName) {
    try {
        // Missing files and sizes below 1 return 0 without opening anything. Any std::exception
        // from opening or reading is logged and also gives 0.
        if (!FileExists(fileName)) return 0;
        const int32_t size = TUtility::FileSize(fileName);
        if (size < 1) return 0;
        return static_cast<int32_t>(HashOfFile(fileName, size));
    } catch (const std::exception& e) {
        TDebug::LogFmt("!! ReadFileCRC Exception: %s:%s", "", ExceptionClassName(e),
                       std::string(e.what()));
        return 0;
    }
}

}  // namespace tresk
