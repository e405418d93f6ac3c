/*
 * Registers or unregisters a COM server file, choosing the method by the file's extension.
 * Register and Unregister check that the file exists, set FAction to 0 or 1, and call Perform.
 * Perform sends .TLB files to the type library path, .EXE files to a child program, and every
 * other file to an in-process library. FAction indexes both kEntryPoints and kSwitches, so both
 * arrays must keep the order register first, unregister second. Failures are thrown rather than
 * returned as false.
 */
#include "core/comreg/u_RegServer.h"

#include <filesystem>

#include "core/common/Format.h"
#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/comreg/TypeLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/Exception.h"
#include "platform/Module.h"
#include "platform/SystemTypeLibraries.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Indexed by FAction: 0 for register, 1 for unregister.
constexpr const char* kEntryPoints[] = {"DllRegisterServer", "DllUnregisterServer"};
constexpr const char* kSwitches[] = {"/regserver", "/unregserver"};

}  // namespace

bool TRegServer::Register(const std::string& fileName) {
    if (!FileExists(fileName)) throw Exception(Format("File \"%s\" not found", fileName));
    FAction = 0;
    return Perform(fileName);
}

bool TRegServer::Unregister(const std::string& fileName) {
    if (!FileExists(fileName)) throw Exception(Format("File \"%s\" not found", fileName));
    FAction = 1;
    return Perform(fileName);
}

bool TRegServer::Perform(const std::string& fileName) {
    // The extension is upper-cased, so ".tlb" and ".Exe" match as well.
    const std::string extension = platform::UpperCase(ExtractFileExt(fileName));
    // A name without an extension is refused rather than treated as a library.
    if (extension.empty()) {
        throw Exception(Format("You must specify a file extension for \"%s\"", fileName));
    }
    if (extension == ".TLB") return PerformTypeLibrary(fileName);
    if (extension == ".EXE") return PerformProgram(fileName);
    return PerformLibrary(fileName);
}

bool TRegServer::PerformLibrary(const std::string& fileName) {
    // Loading runs the library's own initialisation inside this process.
    const platform::Module library(ToNativePath(fileName));
    if (!library.Loaded()) {
        TDebug::LogFmt("Loading: %s", "TRegServer", library.Error());
        throw Exception(Format("Failed to load \"%s\"", fileName));
    }
    const char* name = kEntryPoints[FAction];
    const platform::Module::Function symbol = library.Find(name);
    if (!symbol) throw Exception(Format("%s procedure not found in \"%s\"", name, fileName));
    // The symbol is called as a function with no arguments, inside this process.
    auto entryPoint = reinterpret_cast<HRESULT (*)()>(symbol);
    // Any nonzero result, the positive S_FALSE included, counts as a failure.
    if (entryPoint() != 0) throw Exception(Format("Call to %s failed in \"%s\"", name, fileName));
    return true;
}

bool TRegServer::PerformProgram(const std::string& fileName) {
    // The switch is an argument of its own, so a name with spaces stays one argument.
    std::string path = ToNativePath(fileName);
    // Never looked up in PATH: the file the definitions name is the one that runs.
    if (path.find('/') == std::string::npos) path = "./" + path;
    try {
        // The child is detached and not waited for, so true means only that the program started,
        // not that it registered.
        platform::ChildProcess::Start({path, kSwitches[FAction]}).Detach();
    } catch (const EOSError& e) {
        // Raised again with a message that carries the system code.
        throw EOSError(e.ErrorCode(), Format("System error %d", e.ErrorCode()));
    }
    return true;
}

bool TRegServer::PerformTypeLibrary(const std::string& fileName) {
    std::string path = ToNativePath(fileName);
    // A bare name is resolved against the current folder. If current_path fails, "." is used, so
    // the path becomes "./name".
    if (ExtractFilePath(path).empty()) {
        std::error_code error;
        const std::u8string folder = std::filesystem::current_path(error).generic_u8string();
        path = (error ? std::string(".") : std::string(folder.begin(), folder.end())) + "/" + path;
    }
    if (!FileExists(path)) throw Exception(Format("File \"%s\" not found", path));
    const TTypeLibAttr attributes = LoadTypeLibAttributes(path);
    // A system that registers type libraries itself does so; elsewhere the store keeps them.
    if (const auto result = platform::RegisterTypeLibraryWithSystem(
            path, ExtractFilePath(attributes.helpFile), FAction != 0)) {
        if (*result == 0) return true;
        TDebug::LogFmt("Type library \"%s\": result %x", "TRegServer", path,
                       static_cast<uint32_t>(*result));
        // The message is chosen by the code: only kTypeErrorCantLoadLibrary gets the load wording,
        // and every other code gets the registry wording.
        throw EOleSysError(*result, *result == kTypeErrorCantLoadLibrary
                                        ? "Error loading type library/DLL."
                                        : "Error accessing the OLE registry.");
    }
    if (FAction == 0) {
        RegisterTypeLib(attributes, path, ExtractFilePath(attributes.helpFile));
    } else {
        UnRegisterTypeLib(attributes);
    }
    return true;
}

}  // namespace tresk
