/*
 * Maps Windows-style special folders onto XDG and common Linux locations. Per-user folders come
 * from XDG variables or user-dirs.dirs, falling back to paths under HOME; shared folders are fixed
 * system paths.
 */
#include "platform/SpecialFolder.h"

#include <cstdlib>
#include <fstream>

namespace tresk::platform {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Home() {
    return Env("HOME");
}

std::string XdgHome(const char* variable, const std::string& fallback) {
    std::string value = Env(variable);
    // An empty variable counts as unset: with no XDG_CACHE_HOME and HOME=/home/u, the cache folder
    // is /home/u/.cache.
    return value.empty() ? Home() + fallback : value;
}

// A user directory from ~/.config/user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop").
std::string XdgUserDir(const std::string& key, const std::string& fallback) {
    // A missing file gives the fallback under HOME.
    std::ifstream in(XdgHome("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Only a leading $HOME is expanded: "$HOME/Desktop" becomes /home/u/Desktop, and any other
        // variable stays as written.
        if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
        return value;
    }
    return Home() + fallback;
}

std::string Lookup(SpecialFolder folder) {
    using enum SpecialFolder;
    switch (folder) {
        case Desktop:
            return XdgUserDir("XDG_DESKTOP_DIR", "/Desktop");
        case Personal:
            return XdgUserDir("XDG_DOCUMENTS_DIR", "/Documents");
        case Templates:
            return XdgUserDir("XDG_TEMPLATES_DIR", "/Templates");
        case StartMenu:
        case Programs:
            return XdgHome("XDG_DATA_HOME", "/.local/share") + "/applications";
        case Startup:
            return XdgHome("XDG_CONFIG_HOME", "/.config") + "/autostart";
        case AppData:
            return XdgHome("XDG_CONFIG_HOME", "/.config");
        case LocalAppData:
            return XdgHome("XDG_DATA_HOME", "/.local/share");
        case Fonts:
            return XdgHome("XDG_DATA_HOME", "/.local/share") + "/fonts";
        case Cache:
            return XdgHome("XDG_CACHE_HOME", "/.cache");
        case CommonDesktop:
        case CommonStartMenu:
        case CommonPrograms:
            return "/usr/share/applications";
        case CommonStartup:
            return "/etc/xdg/autostart";
        case CommonAppData:
            return "/etc/xdg";
        case System:
            return "/usr/lib";
        case Temp:
            // An empty TMPDIR counts as unset.
            return Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
        case ProgramFiles:
        case ProgramFilesX86:
            return "/opt";
        case CommonFiles:
        case CommonFilesX86:
            return "/usr/share";
        default:
            return "";
    }
}

}  // namespace

std::string SpecialFolderPath(SpecialFolder folder) {
    std::string path = Lookup(folder);
    // An empty path gets the slash too, so a folder with no mapping gives "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace tresk::platform
