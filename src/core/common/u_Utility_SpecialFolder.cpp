// The shell folders of the Windows design, mapped to the nearest XDG and FHS folders.
#include <cstdlib>
#include <fstream>

#include "core/common/u_Utility.h"

namespace tresk {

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
    return value.empty() ? Home() + fallback : value;
}

// A user directory from ~/.config/user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop").
std::string XdgUserDir(const std::string& key, const std::string& fallback) {
    std::ifstream in(XdgHome("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
        return value;
    }
    return Home() + fallback;
}

std::string Lookup(TSpecialFolder kind) {
    using enum TSpecialFolder;
    switch (kind) {
        case sfDesktop:
            return XdgUserDir("XDG_DESKTOP_DIR", "/Desktop");
        case sfPersonal:
            return XdgUserDir("XDG_DOCUMENTS_DIR", "/Documents");
        case sfTemplates:
            return XdgUserDir("XDG_TEMPLATES_DIR", "/Templates");
        case sfStartMenu:
        case sfPrograms:
            return XdgHome("XDG_DATA_HOME", "/.local/share") + "/applications";
        case sfStartup:
            return XdgHome("XDG_CONFIG_HOME", "/.config") + "/autostart";
        case sfAppData:
            return XdgHome("XDG_CONFIG_HOME", "/.config");
        case sfLocalAppData:
            return XdgHome("XDG_DATA_HOME", "/.local/share");
        case sfFonts:
            return XdgHome("XDG_DATA_HOME", "/.local/share") + "/fonts";
        case sfCache:
            return XdgHome("XDG_CACHE_HOME", "/.cache");
        case sfCommonDesktop:
        case sfCommonStartMenu:
        case sfCommonPrograms:
            return "/usr/share/applications";
        case sfCommonStartup:
            return "/etc/xdg/autostart";
        case sfCommonAppData:
            return "/etc/xdg";
        case sfSystem:
            return "/usr/lib";
        case sfTemp:
            return Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
        case sfProgramFiles:
        case sfProgramFilesX86:
            return "/opt";
        case sfCommonFiles:
        case sfCommonFilesX86:
            return "/usr/share";
        default:
            return "";
    }
}

}  // namespace

std::string TUtility::SpecialFolder(TSpecialFolder kind) {
    return IncludeTrailingPathDelimiter(Lookup(kind));
}

}  // namespace tresk
