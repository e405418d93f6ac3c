#include "core/definitions/middlex_Node.h"

#include <gtest/gtest.h>

#include <string>

#include "core/definitions/middlex_TextForm.h"

namespace tresk {
namespace {

// A compact picture of a tree: tag{attr lines}"body"(children).
std::string Picture(const TMiddleXNode& node) {
    std::string out(node.Tag());
    for (const std::string& line : node.Properties().Lines()) out += "{" + line + "}";
    if (!node.Body().empty()) out += "\"" + std::string(node.Body()) + "\"";
    if (node.ChildCount() > 0) {
        out += "(";
        for (const TMiddleXNode* c = node.FirstChild(); c; c = c->NextSibling()) {
            if (c != node.FirstChild()) out += ",";
            out += Picture(*c);
        }
        out += ")";
    }
    return out;
}

std::string Parse(const std::string& text) {
    TMiddleXNode root;
    root.SetXML(text);
    return Picture(root);
}

TEST(MiddlexTree, BuildsTheTreeTheDialectDescribes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"<R><NAME>x</NAME></R>", "R(NAME\"x\")"},
        {"<R><NAME/></R>", "R()"},  // no space: unnamed node
        {"<R><NAME /></R>", "R(NAME)"},
        {"<R>< a=1 /></R>", "R({a=1})"},
        {"<R><V>a&amp;b</V></R>", "R(V\"a&amp;b\")"},
        {"<R><V>\r\n  x y \t</V></R>", "R(V\"x y\")"},
        {"<?xml version=\"1.0\"?><R>1</R>", "R\"1\""},         // declaration ignored
        {"<!-- c --><R><A>1</A></R>", "!--(R(A\"1\"))"},       // a comment opens the root
        {"<R>lead<A>1</A>tail</R>", "R\"tail\"(A\"lead1\")"},  // text before a child joins it
        {"<R><A>1</B></R><S>2</S>", "R(A\"1\",S\"2\")"},       // closing names are not checked
        {"<R a=1 b=23></R>", "R{a=1}{b=2}"},                   // the last character is cut off
        {"< x=12><R><A>1</A></R>", "R{x=1}(A\"1\")"},          // the root gets its name late
        {"<R><A>1</A></R></R></R><B />", "R(A\"1\",B)"},
        {"<R/ >", "R/"},  // "/" not last: an opening tag
        {"<R>a<?p?>b</R>", "R\"ab\""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(MiddlexTree, TextFormAndStoredValue) {
    TMiddleXNode root;
    root.SetXML("<R T=\"x\" t=\"y\"><A>1</A><E /><B k=v ><C>2</C></B><U/></R>");
    EXPECT_EQ(root.XML(),
              "<R T=\"x\" t=\"x\"><A>1</A>\r\n<E />\r\n<B k=\"v\"><C>2</C>\r\n</B>\r\n</R>\r\n");
    EXPECT_EQ(root.Children(2).StoredValue(), "<C>2</C>\r\n");
    EXPECT_EQ(root.Children(0).StoredValue(), "1");
    EXPECT_EQ(root.Children(1).StoredValue(), "");
    EXPECT_EQ(root.IndexOfChild("b"), 2);
    EXPECT_EQ(root.IndexOfChild("missing"), -1);

    TMiddleXNode longForm;
    longForm.SetShortTags(false);
    longForm.SetXML("<R><E /></R>");
    EXPECT_EQ(longForm.XML(), "<R><E></E>\r\n</R>\r\n");
}

TEST(MiddlexTree, TextFormRoundTripsOnlyWhereReparsingGivesTheSameTree) {
    struct Case {
        std::string text;
        bool roundTrips;
        bool sameWhenReparsed;  // the check may be stricter than needed, never laxer
    };
    const Case cases[] = {
        {"<R TYPE=\"T\"><A>1</A><L><LINE INDEX=\"0\">x</LINE></L><E /></R>", true, true},
        {"<R>x<A>1</A></R>", true, true},       // "x" joins the body of A
        {"<R><A>1</A>x</R>", false, false},     // body and children: mixed content
        {"<R><A>1</A><U/></R>", false, false},  // unnamed element
        {"<R a=\"p\"q\" ><A>1</A></R>", false, true},
        // A "/" harms only where it changes the kind of tag of the text form.
        {"<R><A x=a/b>1</A></R>", true, true},
        {"<R><x/y>1</x/y><B>2</B></R>", true, true},
        {"<R><x/y></x/y><B>2</B></R>", false, false},         // "<x/y />" opens x/y
        {"<R><A x=\"a/b\"></A><B>2</B></R>", false, false},   // "<A x="a/b" />" opens A
        {"<R><ab/ >1</ab/><B>2</B></R>", false, false},       // "<ab/>" is empty
        {"<R><ab/ c=\"d\">1</ab/><B>2</B></R>", true, true},  // "<ab/ c="d">" is not
    };
    for (const Case& c : cases) {
        TMiddleXNode root;
        root.SetXML(c.text);
        EXPECT_EQ(TextFormRoundTrips(root), c.roundTrips) << c.text;
        // The parser's mark agrees with the check.
        EXPECT_EQ(root.SubtreeRoundTrips(), c.roundTrips) << c.text;
        TMiddleXNode again;
        again.SetXML(root.XML());
        EXPECT_EQ(Picture(again) == Picture(root), c.sameWhenReparsed)
            << c.text << ": " << Picture(root) << " read back as " << Picture(again);
    }
}

// An element whose text form does not read back marks the subtrees that hold it, so that
// only those are re-read from their text forms.
TEST(MiddlexTree, TheMarkBelongsToTheSubtreesThatHoldTheElement) {
    TMiddleXNode root;
    root.SetXML("<R><A><B><x/y></x/y></B><C>1</C></A><D><E>2</E></D></R>");
    ASSERT_EQ(Picture(root), "R(A(B(x/y),C\"1\"),D(E\"2\"))");
    const TMiddleXNode& a = root.Children(0);
    const TMiddleXNode& d = root.Children(1);
    EXPECT_FALSE(root.SubtreeRoundTrips());
    EXPECT_FALSE(a.SubtreeRoundTrips());
    EXPECT_FALSE(a.Children(0).SubtreeRoundTrips());
    EXPECT_FALSE(a.Children(0).Children(0).SubtreeRoundTrips());
    EXPECT_TRUE(a.Children(1).SubtreeRoundTrips());
    EXPECT_TRUE(d.SubtreeRoundTrips());
    EXPECT_TRUE(d.Children(0).SubtreeRoundTrips());
}

TEST(MiddlexTree, DeepAndWideHostileTextsStayLinear) {
    const int depth = 200000;
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<a x=1>t";
    TMiddleXNode root;
    root.SetXML(deep);
    std::string form = root.XML();  // written without recursion
    EXPECT_GT(form.size(), static_cast<size_t>(depth) * 8);
    EXPECT_TRUE(TextFormRoundTrips(root));

    std::string wide = "<R ", expected = "<R";
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        wide += "a" + n + "=" + n + " ";
        expected += " a" + n + "=\"" + n + "\"";
    }
    root.SetXML(wide + "x>");
    EXPECT_EQ(root.Properties().Count(), 100000);
    EXPECT_EQ(root.XML(), expected + " />\r\n");
}

TEST(MiddlexTree, ReassigningParsesFromScratchAndOnlyWhenBuildChildren) {
    TMiddleXNode root;
    root.SetXML("<R><A>1</A></R>");
    root.SetXML(root.Children(0).Body());  // a view into the tree being replaced
    EXPECT_EQ(Picture(root), "");
    root.SetXML("<S />");
    EXPECT_EQ(Picture(root), "(S)");
    root.SetBuildChildren(false);
    root.SetXML("<X />");
    EXPECT_EQ(Picture(root), "(S)");
}

}  // namespace
}  // namespace tresk
