// TUtility: the stateless toolbox around the running program, files, folders, text
// formats and processes that every other unit calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tresk {

enum class TSpecialFolder {
    sfDesktop,
    sfStartMenu,
    sfCommonDesktop,
    sfCommonStartMenu,
    sfPrograms,
    sfStartup,
    sfPersonal,
    sfAppData,
    sfFonts,
    sfSendTo,
    sfRecent,
    sfFavorites,
    sfCache,
    sfCookies,
    sfHistory,
    sfNetHood,
    sfPrintHood,
    sfTemplates,
    sfLocalAppData,
    sfWindows,
    sfSystem,
    sfTemp,
    sfSystemDrive,
    sfProgramFiles,
    sfProgramFilesX86,
    sfCommonFiles,
    sfCommonFilesX86,
    sfConfigPath,
    sfDevicePath,
    sfMediaPath,
    sfWallPaperDir,
    sfCommonFavorites,
    sfCommonPrograms,
    sfCommonStartup,
    sfCommonAppData,
    sfCommonDocuments
};

// Show state of a started program's window; kept for the callers' sake, the platform
// has no window show states for other processes.
enum class TShowWindow { swHide = 0, swShowNormal = 1 };

constexpr uint32_t kInfiniteWait = 0xFFFFFFFF;
// Exit code reported for a process that was still running when the wait gave up.
constexpr int kStillActive = 259;

class TUtility {
public:
    // Program and files.
    static std::string ExeFileName();
    static std::string ExeDir();
    static std::string UserName();
    static std::string ComputerName();
    static std::string FileVersionInfo(const std::string& fileName);
    static int32_t FileSize(const std::string& fileName);
    static bool DeleteFileIfExists(const std::string& fileName);
    static bool ForceDeleteFile(const std::string& fileName);
    static std::string CanonicalPath(const std::string& path);
    static std::string LoadTextFile(const std::string& fileName);
    static void SaveTextFile(const std::string& fileName, const std::string& text, bool append);
    static std::string SpecialFolder(TSpecialFolder kind);

    // Text formatting; widths count UTF-16 code units.
    static std::string PadLeft(const std::string& text, int width, char padChar = ' ');
    static std::string PadRight(const std::string& text, int width, char padChar = ' ');
    static std::string FormatSize(int64_t size);
    static std::string FormatMSecs(uint32_t milliseconds);
    static std::string FormatSecs(int seconds);

    // Processes and the session's environment.
    // The exit code, the start's system error code, or kStillActive when the time-out came
    // first (the program is then killed). Raises EOSError when the wait itself fails.
    static int ExecAndWait(const std::string& commandLine, TShowWindow show, uint32_t timeoutMs);
    // Waits in 50 ms slices; handlePendingMessages runs between them. When it throws, or
    // the wait fails, the program is ended before the exception passes on.
    static void ShellExecuteAndWait(const std::string& fileName, const std::string& params,
                                    const std::function<void()>& handlePendingMessages = {});
    static void GetProcessList(std::vector<std::string>& list);
    static bool IsUserAdmin();
    static bool HasSwitch(const std::string& name);
};

bool IsFolderWritable(const std::string& folder);

template <typename T>
T Iif(bool condition, const T& a, const T& b) {
    return condition ? a : b;
}

// Paths that arrive from the service, a definitions text or a configuration file may use
// "\" as delimiter; here "/" is. Only those paths are converted, where they arrive: in any
// other path, the program's own folder above all, a backslash is part of a name.
std::string ToNativePath(const std::string& path);
// Removes a leading Windows long-path prefix ("\\?\"), which means nothing here.
std::string StripLongPathPrefix(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // up to and including the last "/"
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);  // from the last "." of the name on
std::string ChangeFileExt(const std::string& path, const std::string& ext);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace tresk
