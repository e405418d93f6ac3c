/*
 * Models a terminal screen for tests. Feed turns text and a small set of escape sequences into a
 * grid of cells, keeping a cursor, a bold flag and xterm-style deferred wrapping, and Rows,
 * RowBold and AnyBold read that grid back. Rows are added on demand through Row, each one columns_
 * cells wide. Any byte or sequence outside the supported set fails the running test.
 */
#include "ScreenModel.h"

#include <gtest/gtest.h>

namespace tresk::test {

// Adds rows of columns_ cells until the index exists. Writing to or moving onto row 5 of an empty
// model therefore creates rows 0 to 5.
std::vector<ScreenModel::Cell>& ScreenModel::Row(size_t row) {
    while (rows_.size() <= row) rows_.emplace_back(columns_);
    return rows_[row];
}

void ScreenModel::Put(const std::string& ch) {
    // A wrap left pending by the previous character is carried out only now, so a line that
    // exactly fills the width does not push the cursor to a new row.
    if (pendingWrap_) {
        ++row_;
        col_ = 0;
        pendingWrap_ = false;
    }
    Row(row_)[col_] = {ch, bold_};
    // Like xterm: the cursor stays on the last column until the next character comes.
    if (col_ + 1 == columns_)
        pendingWrap_ = true;
    else
        ++col_;
}

void ScreenModel::Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        // Carriage return goes to column 0 and drops any pending wrap. The row is kept, so a
        // following "\033[K" clears the line the cursor is on.
        if (c == '\r') {
            col_ = 0;
            pendingWrap_ = false;
            ++i;
        } else if (c == '\n') {
            ++row_;
            pendingWrap_ = false;
            Row(row_);
            ++i;
        } else if (c == '\033') {
            // Only CSI sequences ("\033[" followed by digits and one final byte) are understood.
            // The ASSERT macros return from Feed when they fail, so the rest of the bytes is not
            // read.
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '[') << "unknown escape at " << i;
            size_t end = i + 2;
            while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end]))))
                ++end;
            ASSERT_LT(end, bytes.size());
            const std::string number = bytes.substr(i + 2, end - i - 2);
            const int n = number.empty() ? 0 : std::stoi(number);
            switch (bytes[end]) {
                case 'K':
                    for (size_t col = col_; col < columns_; ++col) Row(row_)[col] = {};
                    break;
                case 'A':
                    // Cursor up: a missing count or 0 means 1, and the cursor stops at row 0. For
                    // example, "\033[5A" on row 2 goes to row 0.
                    row_ -= std::min<size_t>(row_, n == 0 ? 1 : static_cast<size_t>(n));
                    break;
                case 'G':
                    // Column numbers in the sequence start at 1 and are capped at the width. With
                    // 80 columns, "\033[G" gives col_ 0 and "\033[200G" gives col_ 79.
                    col_ = std::min<size_t>(columns_, n == 0 ? 1 : static_cast<size_t>(n)) - 1;
                    break;
                case 'm':
                    ASSERT_TRUE(n == 0 || n == 1) << "unknown attribute " << n;
                    bold_ = n == 1;
                    break;
                default:
                    FAIL() << "unknown escape sequence ending in " << bytes[end];
            }
            pendingWrap_ = false;
            i = end + 1;
        } else {
            ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "control character " << int(c);
            size_t length = 1;
            // A lead byte and the UTF-8 continuation bytes after it (10xxxxxx) fill one cell. For
            // example, "é" is 0xC3 0xA9 and takes one column.
            while (i + length < bytes.size() &&
                   (static_cast<unsigned char>(bytes[i + length]) & 0xC0) == 0x80)
                ++length;
            Put(bytes.substr(i, length));
            i += length;
        }
    }
}

std::vector<std::string> ScreenModel::Rows() const {
    std::vector<std::string> rows;
    for (const auto& cells : rows_) {
        std::string text;
        for (const Cell& cell : cells) text += cell.ch;
        // Drops trailing spaces. For a row of only spaces, find_last_not_of returns npos, npos + 1
        // wraps to 0, and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// True only when every non-space cell in the row is bold and there is at least one such cell. at()
// throws for a row that was never created.
bool ScreenModel::RowBold(size_t row) const {
    bool any = false;
    for (const Cell& cell : rows_.at(row)) {
        if (cell.ch == " ") continue;
        if (!cell.bold) return false;
        any = true;
    }
    return any;
}

bool ScreenModel::AnyBold(size_t row) const {
    for (const Cell& cell : rows_.at(row))
        if (cell.bold) return true;
    return false;
}

}  // namespace tresk::test
