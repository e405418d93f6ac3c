// A shared library loaded into this process to call a function it exports, unloaded when
// its owner goes: dlopen on Linux, LoadLibraryExW on Windows.
#pragma once

#include <string>

namespace tresk::platform {

class Module {
public:
    // An exported function, to be cast to its real type by the caller.
    using Function = void (*)();

    // Loads the library file; a name without a folder means the file in the current folder,
    // never one found by the system's library search. On failure the module is not loaded
    // and Error() says why.
    explicit Module(const std::string& path);
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Nothing when the module is not loaded or does not export the name.
    Function Find(const std::string& name) const;

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace tresk::platform
