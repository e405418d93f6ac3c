// The system's own window, where the build has one apart from Qt (the Windows build): set
// up in the start-up services and kept alive while the session runs.
#pragma once

#include <memory>

#include "core/app/u_Startup.h"

namespace tresk::ui {

class NativeFrontEnd {
public:
    virtual ~NativeFrontEnd() = default;
};

// Fills services with the native window and its loop and returns what keeps them alive;
// nullptr, services untouched, where the build has none or it cannot be shown now.
std::unique_ptr<NativeFrontEnd> OpenNativeFrontEnd(StartupServices& services);

}  // namespace tresk::ui
