/*
 * Builds the progress line from the footer's values. It starts with a 20-cell bar and a percentage
 * when the run has a maximum, then a 10-cell bar for the current file. The progress text and the
 * remaining time follow, joined by two spaces, and the whole line is cut to the width.
 */
#include "ui/console/ProgressLine.h"

#include <algorithm>

#include "core/common/Format.h"
#include "ui/console/TerminalText.h"

namespace tresk::console {

namespace {

constexpr int kRunCells = 20;
constexpr int kFileCells = 10;

int64_t Fraction(int64_t position, int64_t maximum, int64_t scale) {
    // A position outside 0..maximum draws as an empty or a full bar, and callers here pass only a
    // positive maximum. For example, 50 of 200 in 20 cells gives 5 filled cells.
    const int64_t clamped = std::clamp<int64_t>(position, 0, maximum);
    // In long double: bytes times a scale can pass the range of 64 bits.
    return static_cast<int64_t>(static_cast<long double>(clamped) * scale / maximum);
}

std::string Bar(int64_t position, int64_t maximum, int cells) {
    const auto filled = static_cast<size_t>(Fraction(position, maximum, cells));
    return "[" + std::string(filled, '#') + std::string(cells - filled, '.') + "]";
}

void AddPart(std::string& line, const std::string& part) {
    if (part.empty()) return;
    if (!line.empty()) line += "  ";
    line += part;
}

}  // namespace

std::string ProgressLine(const TProgressValues& values, size_t width) {
    std::string line;
    if (values.maximum > 0)
        line = Bar(values.position, values.maximum, kRunCells) +
               Format(" %3d%%", static_cast<int>(Fraction(values.position, values.maximum, 100)));
    if (values.perFileVisible && values.perFileMaximum > 0)
        AddPart(line, Bar(values.perFilePosition, values.perFileMaximum, kFileCells));
    AddPart(line, values.text);
    AddPart(line, values.eta);
    return CutToWidth(line, width);
}

}  // namespace tresk::console
