// Where the system keeps the shell's folders (desktop, start menu, program files...): on
// Windows the shell's own answer, on Linux the nearest XDG and FHS folders.
#pragma once

#include <string>

namespace tresk::platform {

// The folders the class library names, in its order.
enum class SpecialFolder {
    Desktop,
    StartMenu,
    CommonDesktop,
    CommonStartMenu,
    Programs,
    Startup,
    Personal,
    AppData,
    Fonts,
    SendTo,
    Recent,
    Favorites,
    Cache,
    Cookies,
    History,
    NetHood,
    PrintHood,
    Templates,
    LocalAppData,
    Windows,
    System,
    Temp,
    SystemDrive,
    ProgramFiles,
    ProgramFilesX86,
    CommonFiles,
    CommonFilesX86,
    ConfigPath,
    DevicePath,
    MediaPath,
    WallPaperDir,
    CommonFavorites,
    CommonPrograms,
    CommonStartup,
    CommonAppData,
    CommonDocuments
};

// The folder with "/" as delimiter and a trailing "/"; "/" alone when the system has none.
std::string SpecialFolderPath(SpecialFolder folder);

}  // namespace tresk::platform
