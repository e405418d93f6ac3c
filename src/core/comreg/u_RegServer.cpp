#include "core/comreg/u_RegServer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/common/Format.h"
#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/comreg/TypeLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace tresk {

namespace {

constexpr const char* kEntryPoints[] = {"DllRegisterServer", "DllUnregisterServer"};
constexpr const char* kSwitches[] = {"/regserver", "/unregserver"};

struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

// dlopen searches the library path for a bare name; the file meant is the one here.
std::string LoadablePath(const std::string& fileName) {
    return fileName.find('/') == std::string::npos ? "./" + fileName : fileName;
}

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
    const std::string extension = platform::UpperCase(ExtractFileExt(fileName));
    if (extension.empty()) {
        throw Exception(Format("You must specify a file extension for \"%s\"", fileName));
    }
    if (extension == ".TLB") return PerformTypeLibrary(fileName);
    if (extension == ".EXE") return PerformProgram(fileName);
    return PerformLibrary(fileName);
}

bool TRegServer::PerformLibrary(const std::string& fileName) {
    // Loading runs the library's own initialisation inside this process.
    Library library(::dlopen(LoadablePath(ToNativePath(fileName)).c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        const char* reason = ::dlerror();
        TDebug::LogFmt("dlopen: %s", "TRegServer", reason ? reason : "");
        throw Exception(Format("Failed to load \"%s\"", fileName));
    }
    const char* name = kEntryPoints[FAction];
    void* symbol = ::dlsym(library.get(), name);
    if (!symbol) throw Exception(Format("%s procedure not found in \"%s\"", name, fileName));
    auto entryPoint = reinterpret_cast<HRESULT (*)()>(symbol);
    if (entryPoint() != 0) throw Exception(Format("Call to %s failed in \"%s\"", name, fileName));
    return true;
}

bool TRegServer::PerformProgram(const std::string& fileName) {
    // The switch is an argument of its own, so a name with spaces stays one argument.
    std::string path = ToNativePath(fileName);
    // Never looked up in PATH: the file the definitions name is the one that runs.
    if (path.find('/') == std::string::npos) path = "./" + path;
    try {
        platform::ChildProcess::Start({path, kSwitches[FAction]}).Detach();
    } catch (const EOSError& e) {
        throw EOSError(e.ErrorCode(), Format("System error %d", e.ErrorCode()));
    }
    return true;
}

bool TRegServer::PerformTypeLibrary(const std::string& fileName) {
    std::string path = ToNativePath(fileName);
    if (ExtractFilePath(path).empty()) {
        char folder[4096];
        path = std::string(::getcwd(folder, sizeof folder) ? folder : ".") + "/" + path;
    }
    if (!FileExists(path)) throw Exception(Format("File \"%s\" not found", path));
    const TTypeLibAttr attributes = LoadTypeLibAttributes(path);
    if (FAction == 0) {
        RegisterTypeLib(attributes, path, ExtractFilePath(attributes.helpFile));
    } else {
        UnRegisterTypeLib(attributes);
    }
    return true;
}

}  // namespace tresk
