#include "core/definitions/middlex_Tokenizer.h"

#include <cstring>

namespace tresk {

namespace {

size_t Find(std::string_view text, size_t from, char c) {
    if (from >= text.size()) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
}

}  // namespace

size_t TTokenizer::NextDelimiter() {
    if (!openValid_ || (nextOpen_ != std::string_view::npos && nextOpen_ < pos_)) {
        nextOpen_ = Find(text_, pos_, '<');
        openValid_ = true;
    }
    if (!closeValid_ || (nextClose_ != std::string_view::npos && nextClose_ < pos_)) {
        nextClose_ = Find(text_, pos_, '>');
        closeValid_ = true;
    }
    return nextOpen_ < nextClose_ ? nextOpen_ : nextClose_;
}

bool TTokenizer::Next(TParsePrimative& primitive) {
    while (!done_) {
        const size_t delimiter = NextDelimiter();
        if (delimiter == std::string_view::npos) {
            done_ = true;
            if (bufferStart_ < text_.size()) {
                primitive.kind = inTag_ ? TParsePrimative::Kind::Tag : TParsePrimative::Kind::Data;
                primitive.text = text_.substr(bufferStart_);
                return true;
            }
            return false;
        }
        const std::string_view buffer = text_.substr(bufferStart_, delimiter - bufferStart_);
        const bool opens = text_[delimiter] == '<';
        pos_ = bufferStart_ = delimiter + 1;
        inTag_ = opens;
        if (!buffer.empty()) {
            // Whatever stands before "<" is data and before ">" is a tag, even when the
            // delimiters do not pair up.
            primitive.kind = opens ? TParsePrimative::Kind::Data : TParsePrimative::Kind::Tag;
            primitive.text = buffer;
            return true;
        }
    }
    return false;
}

}  // namespace tresk
