// File operations of TUtility: sizes, deletion, the UTF-16 text files, writable probes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/common/u_Utility.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/TempName.h"
#include "platform/Text.h"

namespace tresk {

int32_t TUtility::FileSize(const std::string& fileName) {
    platform::FileInfo info;
    if (!platform::StatBrief(fileName, info)) return -1;
    if (info.type == platform::FileType::Folder) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(info.size & 0xFFFFFFFF));
}

bool TUtility::DeleteFileIfExists(const std::string& fileName) {
    if (!FileExists(fileName)) return true;
    return ForceDeleteFile(fileName);
}

namespace {

// Clears the read-only state the way the read-only attribute is cleared: the owner may
// write again, every other permission bit stays, since the file may well stay too.
void ClearWriteProtection(const std::string& path) {
    platform::FileInfo info;
    if (platform::StatPath(path, info)) platform::SetPathMode(path, info.mode | 0200);
}

}  // namespace

bool TUtility::ForceDeleteFile(const std::string& fileName) {
    if (FileExists(fileName) && !platform::RemoveFile(fileName)) {
        // Make the file writable again and move it aside so a new file can take its name.
        ClearWriteProtection(fileName);
        const std::string aside = fileName + "_";
        if (FileExists(aside)) {
            ClearWriteProtection(aside);
            platform::RemoveFile(aside);
        }
        platform::RenameReplace(fileName, aside);
    }
    return !FileExists(fileName);
}

std::string TUtility::LoadTextFile(const std::string& fileName) {
    std::string bytes;
    try {
        if (!platform::ReadWholeFile(fileName, bytes)) return {};
    } catch (const EInOutError&) {
        return {};  // an unreadable file reads as no text, as a missing one does
    }
    // Every line, the last included, ends in CR LF.
    std::string result;
    for (const auto& line : platform::SplitTextLines(platform::DecodeTextFile(bytes))) {
        result += line + "\r\n";
    }
    return result;
}

void TUtility::SaveTextFile(const std::string& fileName, const std::string& text, bool append) {
    // The program's own text files (markers, signals) are never written through a link of
    // their name: a link placed there would get another file truncated or created.
    using namespace platform;
    const unsigned flags =
        (append ? kOpenReadWrite : (kOpenWrite | kOpenCreate | kOpenTruncate)) | kOpenNoFollow;
    FileDescriptor fd(OpenFile(fileName, flags));
    if (fd.get() < 0) {
        throw EInOutError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    }
    if (append && SeekFile(fd.get(), 0, SEEK_END) < 0) {
        throw EInOutError("Cannot seek in file \"" + fileName + "\". " + std::strerror(errno));
    }
    if (!platform::WriteAll(fd.get(), platform::Utf8ToUtf16LEBytes(text)) || !fd.Close()) {
        throw EInOutError("Cannot write file \"" + fileName + "\". " + std::strerror(errno));
    }
}

bool IsFolderWritable(const std::string& folder) {
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> number(0, 2147483646);
    // The probe carries the temporary-file marker, so that one a killed run left behind
    // is recognised and removed by a later session.
    std::string probe = platform::TempTemplateBeside(
        IncludeTrailingPathDelimiter(folder) + "test_" + std::to_string(number(random)) + ".###");
    platform::FileDescriptor fd(platform::MakeTempFile(probe));
    if (!fd.valid()) return false;
    const bool written = platform::WriteAll(fd.get(), platform::Utf8ToUtf16LEBytes("test!"));
    const bool closed = fd.Close();
    platform::RemoveFile(probe);
    return written && closed;
}

}  // namespace tresk
