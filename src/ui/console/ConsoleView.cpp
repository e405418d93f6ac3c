#include "ui/console/ConsoleView.h"

namespace tresk::console {

void ConsoleView::ShowWindow() {
    if (shown_) return;
    shown_ = true;
    std::fprintf(out_, "%s\n%s  %s\n", title_.c_str(), osName_.c_str(), customerCode_.c_str());
    std::fflush(out_);
}

}  // namespace tresk::console
