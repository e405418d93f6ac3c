#include "core/common/u_CacheLog.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "core/common/u_Utility.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tresk {

namespace {

std::atomic<uint32_t> lastWriteTick{0};

// The file is shared for reading only while a line is written: a second writer that
// finds it taken loses its line, as the log promises nothing more. A link in the log's
// place loses the line too, rather than leading it into another file.
void AppendExclusively(const std::string& path, const std::string& bytes) {
    platform::FileDescriptor fd(
        platform::OpenFile(path, platform::kOpenWrite | platform::kOpenCreate |
                                     platform::kOpenAppend | platform::kOpenNoFollow));
    if (!fd.valid() || !platform::TryLockFile(fd.get())) return;
    platform::WriteAll(fd.get(), bytes);
    platform::UnlockFile(fd.get());
}

}  // namespace

std::string TCacheLog::FileName() {
    return ChangeFileExt(TUtility::ExeFileName(), "_cachelog.txt");
}

uint32_t TCacheLog::Elapsed(uint32_t now, uint32_t lastWrite) {
    return lastWrite == 0 ? 0 : now - lastWrite;
}

std::string TCacheLog::ElapsedField(uint32_t elapsedMs) {
    return TUtility::PadLeft(TUtility::FormatMSecs(elapsedMs), 12);
}

std::string TCacheLog::FormatLine(const std::string& text, int64_t unixMs, uint32_t elapsedMs) {
    std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    const std::tm local = platform::CalendarTime(seconds, platform::TimeZone::Local);
    const int millis = static_cast<int>(unixMs % 1000);
    const std::string stamp =
        Format("%02d-%02d %02d:%02d:%02d.%03d", local.tm_mday, local.tm_mon + 1, local.tm_hour,
               local.tm_min, local.tm_sec, millis);
    return stamp + " [" + ElapsedField(elapsedMs) + "]   " + text + "\r\n";
}

void TCacheLog::Log(const std::string& text) {
    try {
        const uint32_t elapsed = Elapsed(platform::TickCount32(), lastWriteTick.load());
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        AppendExclusively(FileName(), platform::Utf8ToUtf16LEBytes(FormatLine(text, now, elapsed)));
    } catch (...) {
        // The log must never stop the session: a line that cannot be written is lost.
    }
    lastWriteTick.store(platform::TickCount32());
}

void TCacheLog::LogException(const std::exception& e) {
    Log(ExceptionClassName(e) + ": " + e.what());
}

}  // namespace tresk
