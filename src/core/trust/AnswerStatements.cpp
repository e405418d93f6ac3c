/*
 * Moves statement texts in and out of definition variables as base64 in libsodium's original
 * variant. StatementsOf scans the variables with names compared in upper case. It decodes each
 * SIGNED_RELEASE_<n> into a map keyed by a positive index and each SIGNED_KEY_ value into a list.
 * Any malformed name or value throws EStatementError.
 */
#include "core/trust/AnswerStatements.h"

#include <sodium.h>

#include <charconv>

#include "core/definitions/u_UpdateDef.h"
#include "core/trust/ReleaseStatement.h"
#include "platform/Text.h"

namespace tresk {

namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

// Requires the name to be strictly longer than the prefix, so a bare prefix with nothing after it
// is not matched.
bool HasPrefix(const std::string& upperName, std::string_view prefix) {
    return upperName.size() > prefix.size() && upperName.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string EncodeForVariable(std::string_view text) {
    // The encoded length includes room for libsodium's terminating NUL, which is then cut off.
    std::string out(sodium_base64_encoded_len(text.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), kVariant);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string DecodeVariable(std::string_view value) {
    // The size is checked before allocating. The buffer of size/4*3+3 bytes covers the decoded
    // output: 8 characters give room for 9. The end pointer must reach the end of the value, so
    // trailing characters are rejected.
    if (value.size() > kMaxStatementBytes * 2) throw EStatementError("Verklaring is te groot");
    std::string out(value.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), value.data(),
                          value.size(), nullptr, &length, &end, kVariant) != 0 ||
        end != value.data() + value.size()) {
        throw EStatementError("Verklaring is geen base64");
    }
    out.resize(length);
    return out;
}

TAnswerStatements StatementsOf(const TVariableCollection& variables) {
    TAnswerStatements result;
    for (int i = 0; i < variables.Count(); ++i) {
        const TVariableItem& item = variables.Items(i);
        const std::string name = platform::UpperCase(item.VarName());
        if (HasPrefix(name, kStatementVariablePrefix)) {
            const std::string_view number =
                std::string_view(name).substr(kStatementVariablePrefix.size());
            int index = 0;
            const auto [at, error] =
                std::from_chars(number.data(), number.data() + number.size(), index);
            // The suffix must be entirely a positive number: "SIGNED_RELEASE_03" gives 3, while
            // "_0", "_-1" and "_3X" throw.
            if (error != std::errc() || at != number.data() + number.size() || index <= 0) {
                throw EStatementError("Onbekende verklaring \"" + item.VarName() + "\"");
            }
            // A repeated index overwrites the earlier text: "signed_release_3" and
            // "SIGNED_RELEASE_03" both map to 3 and the later one wins.
            result.statements[index] = DecodeVariable(item.VarValue());
        } else if (HasPrefix(name, kSuccessorVariablePrefix)) {
            // The text after SIGNED_KEY_ is not examined; every such value is appended in variable
            // order.
            result.successors.push_back(DecodeVariable(item.VarValue()));
        }
    }
    return result;
}

}  // namespace tresk
