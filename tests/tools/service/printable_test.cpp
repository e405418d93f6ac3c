// Texts from callers and sources as the store shows them and names its folders by them.
#include <gtest/gtest.h>

#include "store/Printable.h"
#include "store/Reports.h"

namespace tresk {
namespace {

TEST(Printable, ControlCharactersAndBrokenUtf8AreEscapedTheRestKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"ZRT-1234-A", "ZRT-1234-A"},
        {"a\x1b[31mb", "a\\x1B[31mb"},
        {"line\r\nnext\ttab\x7f", "line\\x0D\\x0Anext\\x09tab\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"csi \xc2\x9b"
         "2J, nel \xc2\x85",
         "csi \\u009B2J, nel \\u0085"},
        {"café € 日本 😀 \xc2\xa0", "café € 日本 😀 \xc2\xa0"},
        {"lone \x9b and \xff, cut \xe2\x82", "lone \\x9B and \\xFF, cut \\xE2\\x82"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80",
         "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(store::Printable(text), shown);
    }
}

// Folder names escape a slash, a space, a leading dot and the percent sign itself as %HH, so "A/B"
// and "A%2FB" land in different folders, while ".." and ".hidden" stop starting with a dot; an
// empty licence becomes "%".
TEST(Printable, EachLicenceHasAFolderOfItsOwn) {
    const std::pair<std::string, std::string> cases[] = {
        {"ZRT-1234-A", "ZRT-1234-A"}, {"A_B", "A_B"},   {"A/B", "A%2FB"},
        {"A%2FB", "A%252FB"},         {"v1.2", "v1.2"}, {"..", "%2E."},
        {".hidden", "%2Ehidden"},     {"", "%"},        {"A B", "A%20B"},
    };
    for (const auto& [licence, folder] : cases) {
        SCOPED_TRACE(licence);
        EXPECT_EQ(store::LicenceFolderName(licence), folder);
    }
}

}  // namespace
}  // namespace tresk
