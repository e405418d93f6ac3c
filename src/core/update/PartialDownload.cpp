#include "core/update/PartialDownload.h"

#include <cstdio>
#include <fstream>

#include "core/common/u_Utility.h"
#include "platform/AtomicFile.h"

namespace tresk {

namespace {

constexpr const char* kTagHeader = "tresk-part 1\n";

}  // namespace

std::string TPartialDownload::Validator() const {
    std::string tag;
    try {
        if (!FileExists(PartPath()) || !platform::ReadWholeFile(TagPath(), tag)) return {};
    } catch (const std::exception&) {
        return {};  // an unreadable tag leaves nothing to go on from
    }
    const std::string expected = kTagHeader + url_ + "\n";
    if (tag.rfind(expected, 0) != 0 || tag.back() != '\n') return {};
    return tag.substr(expected.size(), tag.size() - expected.size() - 1);
}

void TPartialDownload::SaveValidator(const std::string& validator) const {
    if (validator.empty() || validator.find('\n') != std::string::npos) {
        TUtility::DeleteFileIfExists(TagPath());
        return;
    }
    // No flush: a tag lost with the power makes the next session start from the first
    // byte, and one that outlives its part is read only beside that part. The folder is
    // private to this user, so nobody else can put a link in its place.
    std::ofstream out(TagPath(), std::ios::binary | std::ios::trunc);
    out << kTagHeader << url_ << '\n' << validator << '\n';
    out.close();
    if (!out) TUtility::DeleteFileIfExists(TagPath());
}

bool TPartialDownload::Complete() const {
    if (std::rename(PartPath().c_str(), copy_.c_str()) != 0) return false;
    TUtility::DeleteFileIfExists(TagPath());
    return true;
}

void TPartialDownload::Discard() const {
    TUtility::DeleteFileIfExists(PartPath());
    TUtility::DeleteFileIfExists(TagPath());
}

}  // namespace tresk
