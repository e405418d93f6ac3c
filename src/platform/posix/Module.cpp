#include "platform/Module.h"

#include <dlfcn.h>

#include <utility>

namespace tresk::platform {

Module::Module(const std::string& path) {
    // dlopen searches the library path for a bare name; the file meant is the one here.
    const std::string loadable = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = ::dlopen(loadable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : "";
    }
}

Module::~Module() {
    if (handle_) ::dlclose(handle_);
}

Module::Function Module::Find(const std::string& name) const {
    return handle_ ? reinterpret_cast<Function>(::dlsym(handle_, name.c_str())) : nullptr;
}

}  // namespace tresk::platform
