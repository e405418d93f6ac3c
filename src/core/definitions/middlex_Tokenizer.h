// Splits a definitions text at "<" and ">" into tag and data primitives, one at a time,
// so a large document is never held twice.
#pragma once

#include <cstddef>
#include <string_view>

namespace tresk {

// A tag primitive holds what stands between "<" and the next ">"; a data primitive what
// stands outside. Both are views into the tokenized text.
struct TParsePrimative {
    enum class Kind { Tag, Data };
    Kind kind = Kind::Data;
    std::string_view text;
};

class TTokenizer {
public:
    explicit TTokenizer(std::string_view text) : text_(text) {}

    // False when the text is exhausted.
    bool Next(TParsePrimative& primitive);

private:
    std::string_view text_;
    size_t bufferStart_ = 0;
    bool inTag_ = false;
    bool done_ = false;
};

// Position of the first "<" or ">" at or after from; npos when there is none.
size_t FindDelimiter(std::string_view text, size_t from);

}  // namespace tresk
