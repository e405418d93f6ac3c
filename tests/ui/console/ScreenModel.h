// A small model of a terminal screen for the tests: it takes the bytes a program wrote
// and keeps the rows of characters as a terminal would show them, with the bold cells.
#pragma once

#include <string>
#include <vector>

namespace tresk::test {

class ScreenModel {
public:
    explicit ScreenModel(size_t columns) : columns_(columns) {}

    // Understands printable UTF-8, CR, LF, ESC[K, ESC[A, ESC[<n>G, ESC[1m and ESC[0m;
    // anything else fails the test.
    void Feed(const std::string& bytes);

    // The rows, each without its trailing blanks; empty rows at the end left off.
    std::vector<std::string> Rows() const;
    // Whether every non-blank cell of the row is bold (false for a blank row).
    bool RowBold(size_t row) const;
    bool AnyBold(size_t row) const;
    size_t CursorRow() const { return row_; }

private:
    struct Cell {
        std::string ch = " ";
        bool bold = false;
    };
    void Put(const std::string& ch);
    std::vector<Cell>& Row(size_t row);

    size_t columns_;
    std::vector<std::vector<Cell>> rows_;
    size_t row_ = 0, col_ = 0;
    bool pendingWrap_ = false;
    bool bold_ = false;
};

}  // namespace tresk::test
