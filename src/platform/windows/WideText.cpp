/*
 * Converts between the program's UTF-8 and the UTF-16 of the wide Windows functions, and turns
 * Windows error codes into message text and errno values. Each conversion first asks the system
 * for the output length, then fills a string of exactly that size in a second call.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

#include <cerrno>
#include <string>

namespace tresk::platform::win {

std::wstring Widen(std::string_view text) {
    // Empty input returns at once: the conversion calls treat a zero length as a failure.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS, invalid UTF-8 bytes become U+FFFD instead of failing the call.
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

std::string NarrowPath(std::wstring_view path) {
    // Only backslashes change, so "C:\Temp\a.txt" becomes "C:/Temp/a.txt".
    std::string narrow = Narrow(path);
    for (char& c : narrow) {
        if (c == '\\') c = '/';
    }
    return narrow;
}

std::string ErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    // System messages end in a line break, sometimes after a space; every trailing CR, LF and
    // space is removed.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    // When the system has no text, the message is "system error " followed by the code in decimal.
    return text.empty() ? "system error " + std::to_string(code) : Narrow(text);
}

int SetErrnoFromWindows(unsigned long code) {
    // Any code not listed below becomes EIO.
    int value = EIO;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            value = ENOENT;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            value = EEXIST;
            break;
        case ERROR_ACCESS_DENIED:
        // A sharing violation counts as denied access.
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
            value = EACCES;
            break;
        case ERROR_LOCK_VIOLATION:
            value = EWOULDBLOCK;
            break;
        case ERROR_NOT_SAME_DEVICE:
            value = EXDEV;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            value = ENOSPC;
            break;
        case ERROR_DIR_NOT_EMPTY:
            value = ENOTEMPTY;
            break;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            value = EINVAL;
            break;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            value = ENOTSUP;
            break;
        case ERROR_CANT_RESOLVE_FILENAME:
            value = ELOOP;
            break;
        case ERROR_DIRECTORY:
            value = ENOTDIR;
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            value = ENOMEM;
            break;
        default:
            break;
    }
    // errno is set as well as returned.
    errno = value;
    return value;
}

int SetErrnoFromLastError() {
    // GetLastError must be read before another Windows call overwrites it, so this belongs right
    // after the failing call.
    return SetErrnoFromWindows(::GetLastError());
}

}  // namespace tresk::platform::win
