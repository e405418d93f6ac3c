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
    size_t NextDelimiter();

    std::string_view text_;
    size_t pos_ = 0;
    size_t bufferStart_ = 0;
    bool inTag_ = false;
    bool done_ = false;
    // Cached positions of the next "<" and ">", so each is searched for once per hit.
    size_t nextOpen_ = 0;
    size_t nextClose_ = 0;
    bool openValid_ = false;
    bool closeValid_ = false;
};

}  // namespace tresk
