// Builds without a native window of their own: the desktop is Qt's or there is none.
#include "ui/NativeFrontEnd.h"

namespace tresk::ui {

std::unique_ptr<NativeFrontEnd> OpenNativeFrontEnd(StartupServices&) {
    return nullptr;
}

}  // namespace tresk::ui
