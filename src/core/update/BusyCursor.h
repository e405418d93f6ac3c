// The hourglass for as long as a scope runs, restored however the scope ends.
#pragma once

#include "core/update/MainView.h"

namespace tresk {

class BusyCursor {
public:
    explicit BusyCursor(IMainView& view) : view_(view) { view_.SetBusyCursor(true); }
    ~BusyCursor() { view_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    IMainView& view_;
};

}  // namespace tresk
