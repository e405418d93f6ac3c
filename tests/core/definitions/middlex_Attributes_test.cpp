#include "core/definitions/middlex_Attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk {
namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    ParseAttributes(text, [&](std::string_view n, std::string_view v) {
        out.push_back(std::string(n) + "=" + std::string(v));
    });
    return out;
}

TEST(ParseAttributes, FollowsTheDialectsRules) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {R"( TYPE="TFileItem")", {"TYPE=TFileItem"}},
        {R"(a="1"  b=2 c)", {"a=1", "b=2"}},  // a piece without "=" is ignored
        {R"(a="x y")", {"a=x"}},              // values cannot hold spaces
        {R"(a='q')", {"a='q'"}},              // single quotes mean nothing
        {R"(a=")", {"a="}},                   // a lone quote gives an empty value
        {R"(=v n=a=b)", {"n=a=b"}},           // no name: dropped; split at first "="
        {"\t a=1\r\n", {"a=1"}},
        {R"(a=""x")", {"a=\"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tresk
