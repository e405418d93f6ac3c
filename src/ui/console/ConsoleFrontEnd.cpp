#include "ui/console/ConsoleFrontEnd.h"

namespace tresk::console {

int RunMainWindow() {
    return 0;
}

}  // namespace tresk::console
