// How an updater tells the service how its session ended: one line sent through the log
// operation, which a service that does not know the form keeps as any other message.
//   tresk-outcome 1 host=PC-12 end=completed code=0000 exit=0 index=7 files=12 failures=0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tresk {

struct TOutcome {
    std::string host;         // the workstation's name, as its updater knows it
    std::string end;          // completed, incomplete, up-to-date, product-running
    std::optional<int> code;  // the update code of a run (failures counted), 0..0xFFFF
    int exitStatus = 0;       // the process's exit status for this session
    int32_t index = 0;        // the lowest folder index after the session
    int files = 0;            // file entries of the answer's application
    int failures = 0;         // of those, the ones that failed
    bool operator==(const TOutcome&) const = default;
};

constexpr std::string_view kOutcomeTag = "tresk-outcome 1 ";

std::string WriteOutcome(const TOutcome& outcome);
// nullopt for a text that is no outcome line, or one with a field out of its bounds: a
// host of other than 1 to 63 letters, digits, "-", "_" or ".", an unknown end, a number
// out of range, a field missing or twice.
std::optional<TOutcome> ReadOutcome(std::string_view text);

}  // namespace tresk
