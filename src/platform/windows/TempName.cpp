// Removing the temporary files that interrupted runs left, walking below a folder
// without following links or junctions.
#include <windows.h>

#include <ctime>
#include <memory>
#include <vector>

#include "platform/TempName.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

int64_t UnixSeconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks since 1601; dividing by 10,000,000 gives seconds, and
    // subtracting 11644473600, the seconds from 1601 to 1970, gives Unix time.
    return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};

// A reparse point (a link, a junction) is neither entered nor removed: one swapped in
// cannot lead the sweep elsewhere.
void Sweep(const std::wstring& folder, int64_t& budget, time_t writtenBefore,
           TLeftoverSweep& result) {
    WIN32_FIND_DATAW entry{};
    const HANDLE found = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) return;
    std::unique_ptr<void, FindCloser> closer(found);
    std::vector<std::wstring> subfolders;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // Every entry but "." and ".." spends one unit, skipped ones included; once the budget
        // runs out the sweep stops and reports itself incomplete, so with maxEntries 0 the first
        // real entry ends it.
        if (--budget < 0) {
            result.complete = false;
            return;
        }
        const DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            subfolders.push_back(name);
        } else if (IsTempLeftover(win::Narrow(name)) &&
                   UnixSeconds(entry.ftLastWriteTime) <= writtenBefore) {
            // Only files IsTempLeftover accepts and last written at or before writtenBefore go; a
            // failed delete is neither counted nor reported.
            if (::DeleteFileW((folder + L"\\" + name).c_str())) ++result.removed;
        }
    } while (::FindNextFileW(found, &entry));
    // The search handle closes before descending, so one is open at a time however deep the tree.
    closer.reset();
    for (const std::wstring& name : subfolders) {
        Sweep(folder + L"\\" + name, budget, writtenBefore, result);
        // Once a subfolder used up the budget, its remaining siblings are skipped too.
        if (budget < 0) return;
    }
}

}  // namespace

TLeftoverSweep RemoveTempLeftovers(const std::string& folder, int64_t maxEntries,
                                   int64_t minAgeSeconds) {
    TLeftoverSweep result;
    int64_t budget = maxEntries;
    // With minAgeSeconds 3600 and the clock at T, only files last written at T-3600 or earlier are
    // removed.
    const time_t writtenBefore = ::time(nullptr) - static_cast<time_t>(minAgeSeconds);
    std::wstring root = win::Widen(folder);
    while (!root.empty() && (root.back() == L'/' || root.back() == L'\\')) root.pop_back();
    // Trailing delimiters were stripped so each appended name is joined with a single "\".
    Sweep(root, budget, writtenBefore, result);
    return result;
}

}  // namespace tresk::platform
