#include "core/definitions/middlex_Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk {
namespace {

// "T:" marks a tag primitive, "D:" a data primitive.
std::vector<std::string> Primitives(std::string_view text) {
    std::vector<std::string> out;
    TTokenizer tokenizer(text);
    TParsePrimative p;
    while (tokenizer.Next(p)) {
        out.push_back((p.kind == TParsePrimative::Kind::Tag ? "T:" : "D:") + std::string(p.text));
    }
    return out;
}

TEST(Tokenizer, SplitsAtAngleBracketsWithoutPairingThem) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"<A>x</A>", {"T:A", "D:x", "T:/A"}},
        {"", {}},
        {"<>", {}},
        {"plain", {"D:plain"}},
        {"<open", {"T:open"}},
        {"a>b", {"T:a", "D:b"}},    // ">" outside a tag still ends a tag primitive
        {"<a<b>", {"D:a", "T:b"}},  // "<" inside a tag ends a data primitive
        {"<A>&lt;</A>", {"T:A", "D:&lt;", "T:/A"}},
        {" <A/> ", {"D: ", "T:A/", "D: "}},
    };
    for (const Case& c : cases) EXPECT_EQ(Primitives(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tresk
