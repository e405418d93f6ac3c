// The transfers of a run's next files, started while an earlier file is fetched so that the
// server prepares them meanwhile; each is handed to its own file's download at its turn.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/TransferAhead.h"

namespace tresk {

class TFileItem;

class TDownloadsAhead {
public:
    // Null: the entry's transfer is not run ahead (its turn fetches it as ever).
    using TStart = std::function<std::unique_ptr<platform::TransferAhead>(const TFileItem&)>;

    // transfers: how many run at once, the turn's own included; 1 or less: none ahead.
    TDownloadsAhead(int transfers, TStart start)
        : transfers_(std::max(transfers, 1)), start_(std::move(start)) {}

    // The entries the download phase fetches, in the order it fetches them; what was started
    // for an earlier plan ends. Empty: nothing more is fetched.
    void Plan(std::vector<const TFileItem*> entries);
    // At the turn of a planned entry: those of the entries passed end, its own starts unless
    // it did before, those of the entries after it start (up to the number of transfers),
    // and its own is handed over. An entry not planned changes nothing; one that cannot be
    // run ahead (null) is passed by none.
    std::unique_ptr<platform::TransferAhead> TurnOf(const TFileItem& entry);

private:
    int transfers_;
    TStart start_;
    std::vector<const TFileItem*> plan_;
    size_t nextTurn_ = 0;   // where the next turn's entry is looked for
    size_t nextStart_ = 0;  // the first planned entry not started yet
    // Planned position and transfer, in the plan's order.
    std::deque<std::pair<size_t, std::unique_ptr<platform::TransferAhead>>> started_;
};

}  // namespace tresk
