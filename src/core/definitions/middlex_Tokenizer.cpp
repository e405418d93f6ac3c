/*
 * FindDelimiter finds the next "<" or ">", using a sixteen-byte SSE2 scan when that is available
 * and a bytewise loop for the rest. TTokenizer::Next starts each search just after the last
 * delimiter and returns the text in between. Its kind depends on the delimiter that ends it, and
 * empty stretches are skipped.
 */
#include "core/definitions/middlex_Tokenizer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tresk {

size_t FindDelimiter(std::string_view text, size_t from) {
    const char* p = text.data() + from;
    const char* end = text.data() + text.size();
#ifdef __SSE2__
    // Sixteen bytes at a time: most of a document is text between delimiters.
    const __m128i open = _mm_set1_epi8('<');
    const __m128i close = _mm_set1_epi8('>');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, close)));
        if (mask != 0)
            return static_cast<size_t>(p - text.data()) + static_cast<size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    // This covers the last bytes of the text, fewer than sixteen, and the whole text when SSE2 is
    // absent.
    for (; p < end; ++p) {
        if (*p == '<' || *p == '>') return static_cast<size_t>(p - text.data());
    }
    return std::string_view::npos;
}

bool TTokenizer::Next(TParsePrimative& primitive) {
    while (!done_) {
        const size_t delimiter = FindDelimiter(text_, bufferStart_);
        if (delimiter == std::string_view::npos) {
            done_ = true;
            // Text left after the last delimiter is a Tag when that delimiter was "<" (an unclosed
            // tag) and Data otherwise.
            if (bufferStart_ < text_.size()) {
                primitive.kind = inTag_ ? TParsePrimative::Kind::Tag : TParsePrimative::Kind::Data;
                primitive.text = text_.substr(bufferStart_);
                return true;
            }
            return false;
        }
        const std::string_view buffer = text_.substr(bufferStart_, delimiter - bufferStart_);
        const bool opens = text_[delimiter] == '<';
        bufferStart_ = delimiter + 1;
        inTag_ = opens;
        // Empty stretches, as in "<>" or "><", produce nothing; the loop goes on to the next
        // delimiter.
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
