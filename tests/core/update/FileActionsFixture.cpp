/*
 * Builds the file-action test session: creates the folders, points the program path and the
 * registry variable into the temporary folder, and sets each folder's locker to version index 1.
 * The helpers then add entries, place downloaded copies, fake another updater's lock and read the
 * session log. The destructor undoes the path override, the environment variable and the umask.
 */
#include "FileActionsFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "core/update/u_FilePaths.h"
#include "platform/Program.h"
#include "platform/Text.h"

namespace tresk::test {

// Umask 022 makes the modes of files the code creates predictable for ModeOf; the old mask is
// restored in the destructor.
FileActionsFixture::FileActionsFixture() : previousUmask_(::umask(022)) {
    // The data folder is created as the parent of dbDir.
    for (const auto& folder : {appDir, dbDir, downloadDir}) {
        std::filesystem::create_directories(folder);
    }
    platform::SetProgramPathOverride(appDir + "tresk");
    setenv("TRESK_REGISTRY_DIR", dir.path().c_str(), 1);
    state.appLocker = std::make_unique<TFolderVersionLocker>(appDir);
    state.dbLocker = std::make_unique<TFolderVersionLocker>(dbDir);
    state.dataLocker = std::make_unique<TFolderVersionLocker>(dataDir);
    for (auto* locker : {&state.appLocker, &state.dbLocker, &state.dataLocker}) {
        (*locker)->SetVersionIndex(1);
    }
}

FileActionsFixture::~FileActionsFixture() {
    platform::SetProgramPathOverride("");
    unsetenv("TRESK_REGISTRY_DIR");
    ::umask(previousUmask_);
}

TFileItem& FileActionsFixture::Entry(const std::string& destinationDir, const std::string& filename,
                                     TFileFlags flags, int32_t versieIndex) {
    TFileItem& entry = files.Add();
    entry.SetDestinationDir(destinationDir);
    entry.SetFilename(filename);
    entry.SetFlags(flags);
    entry.SetVersieIndex(versieIndex);
    // rfind(prefix, 0) == 0 is a starts-with test, so the flags follow from the destination
    // folder.
    entry.SetInExeDir(destinationDir.rfind(appDir, 0) == 0);
    entry.SetInDataDir(destinationDir.rfind(dataDir, 0) == 0);
    return entry;
}

std::string FileActionsFixture::CopyPath(const TFileItem& entry) const {
    return downloadDir + WithSpaces(entry.Filename());
}

void FileActionsFixture::Downloaded(const TFileItem& entry, const std::string& content,
                                    mode_t mode) {
    WriteFileBytes(CopyPath(entry), content);
    ::chmod(CopyPath(entry).c_str(), mode);
}

void FileActionsFixture::LockedByOther(const std::string& folder, int32_t index) {
    // Writes a CRLF lock file with Locked=1 and another user's name at the given index.
    WriteFileBytes(folder + "updates.ini",
                   "[Update]\r\nVersionIndex=" + std::to_string(index) +
                       "\r\nLocked=1\r\nLockedBy=ANDERE\r\nLockedOn=PC7\r\n");
}

std::string FileActionsFixture::LogText() const {
    // The log is UTF-16LE on disk.
    return platform::Utf16LEBytesToUtf8(ReadFileBytes(appDir + "tresk_cachelog.txt"));
}

bool FileActionsFixture::Logged(const std::string& text) const {
    // Matches a whole log line: the text after the prefix's closing bracket and three spaces, up
    // to CRLF.
    return LogText().find("]   " + text + "\r\n") != std::string::npos;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // 07777 keeps the permission bits plus setuid, setgid and sticky; 0 when stat fails.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace tresk::test
