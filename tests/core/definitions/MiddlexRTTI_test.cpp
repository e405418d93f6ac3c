/*
 * These tests cover TMiddleXQuickRTTI, which fills the properties of a TPersistent from XML
 * through its class info and writes them back out as text. TSample declares one property of each
 * kind the reader converts. The Read helper sets a notifier, the nested-reading mode and the
 * target, in that order before SetXML. It turns a thrown Exception into "ClassName: Message" and
 * returns the messages the notifier collected. The cases show which bad values stop the read and
 * which are only reported, as well as duplicates, locale independence, string lists, a null target
 * and the canonical output.
 */
#include "core/definitions/MiddlexRTTI.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/QuickRTTI_Errors.h"
#include "core/definitions/QuickRTTI_Registry.h"

namespace tresk {
namespace {

enum class TColour : uint8_t { clRed, clGreen, clBlue };
constexpr std::string_view kColourNames[] = {"clRed", "clGreen", "clBlue"};
// The enumeration and the set share one name table. Set bit i stands for name i, so "[ clRed ,
// clBlue ]" becomes 0b101.
constexpr TTypeInfo kColourType{"TColour", TTypeKind::tkEnumeration, 0, 2, kColourNames};
constexpr TTypeInfo kColoursType{"TColours", TTypeKind::tkSet, 0, 2, kColourNames};
constexpr TTypeInfo kMethodType{"TNotifyEvent", TTypeKind::tkMethod};
constexpr TTypeInfo kStringListType{"TStringList", TTypeKind::tkClass};
// The range 0..255 makes "+200" valid and 256 a conversion error.
constexpr TTypeInfo kSmallByteType{"TSmall", TTypeKind::tkInteger, 0, 255};

// One property of every kind the reader converts.
class TSample : public TPersistent {
public:
    const TClassInfo& ClassType() const override { return StaticClass(); }
    static const TClassInfo& StaticClass() {
        using C = TSample;
        // The reader walks the properties in this order, not the order of the elements, and XML()
        // writes them in it too. OnChange has no accessors and a method type, so reading it always
        // fails with EPropertyError.
        static constexpr TPropInfo kProperties[] = {
            OrdinalProperty<&C::Count, &C::SetCount>("Count", kIntegerType),
            OrdinalProperty<&C::Big, &C::SetBig>("Big", kInt64Type),
            OrdinalProperty<&C::Small, &C::SetSmall>("Small", kSmallByteType),
            FloatProperty<&C::Ratio, &C::SetRatio>("Ratio"),
            OrdinalProperty<&C::Letter, &C::SetLetter>("Letter", kCharType),
            OrdinalProperty<&C::Colour, &C::SetColour>("Colour", kColourType),
            OrdinalProperty<&C::Colours, &C::SetColours>("Colours", kColoursType),
            OrdinalProperty<&C::Active, &C::SetActive>("Active", kBooleanType),
            StringProperty<&C::Text, &C::SetText>("Text"),
            TPropInfo{"OnChange", &kMethodType},
            ObjectProperty<&C::Lines>("Lines", kStringListType),
        };
        static const TClassInfo info{"TSample", &TPersistent::StaticClass(), kProperties};
        return info;
    }

    int32_t Count() const { return count; }
    void SetCount(int32_t v) { count = v; }
    int64_t Big() const { return big; }
    void SetBig(int64_t v) { big = v; }
    int32_t Small() const { return small; }
    void SetSmall(int32_t v) { small = v; }
    double Ratio() const { return ratio; }
    void SetRatio(double v) { ratio = v; }
    char16_t Letter() const { return letter; }
    void SetLetter(char16_t v) { letter = v; }
    TColour Colour() const { return colour; }
    void SetColour(TColour v) { colour = v; }
    uint8_t Colours() const { return colours; }
    void SetColours(uint8_t v) { colours = v; }
    bool Active() const { return active; }
    void SetActive(bool v) { active = v; }
    const std::string& Text() const { return text; }
    void SetText(std::string v) { text = std::move(v); }
    // Lines has only a getter. The reader fills the existing list, which a test first gives an
    // "old" line to show that the list is cleared.
    TStringList& Lines() const { return *lines; }

    // The defaults are values no read would choose, 7 and "unchanged", so a test can tell whether
    // a setter ran at all.
    int32_t count = 7;
    int64_t big = 0;
    int32_t small = 0;
    double ratio = 0;
    char16_t letter = u'?';
    TColour colour = TColour::clBlue;
    uint8_t colours = 0;
    bool active = true;
    std::string text = "unchanged";
    std::unique_ptr<TStringList> lines = std::make_unique<TStringList>();
};

class RecordingNotifier : public IReadNotifier {
public:
    void ShowReadMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

struct ReadResult {
    std::string error;
    std::vector<std::string> messages;
};

ReadResult Read(TPersistent& target, const std::string& text,
                TMiddleXQuickRTTI::TNestedReading mode = TMiddleXQuickRTTI::TNestedReading::Walk) {
    RecordingNotifier notifier;
    TMiddleXQuickRTTI reader;
    reader.SetNotifier(&notifier);
    reader.SetNestedReading(mode);
    reader.SetRTTIObject(&target);
    ReadResult result;
    try {
        reader.SetXML(text);
    } catch (const Exception& e) {
        // Only the first thrown error is kept. The reported messages are gathered even when the
        // read stops.
        result.error = e.ClassName() + ": " + e.Message();
    }
    result.messages = notifier.messages;
    return result;
}

std::string Doc(const std::string& elements) {
    return "<Sample TYPE=\"TSample\">" + elements + "</Sample>";
}

// Element names match regardless of case. "+200" and "1.5e2" are accepted, LETTER keeps only its
// first character decoded from UTF-8 ("é!" gives u'é'), and TEXT is trimmed but its entities stay
// undecoded.
TEST(QuickRTTI, ConvertsEachKindFromItsText) {
    TSample s;
    const ReadResult r = Read(
        s, Doc("<count>-12</count><BIG>9000000000</BIG><Small>+200</Small><RATIO>1.5e2</RATIO>"
               "<LETTER>é!</LETTER><colour>CLGREEN</colour><COLOURS>[ clRed , clBlue ]</COLOURS>"
               "<ACTIVE>false</ACTIVE><TEXT> a &amp; b </TEXT>"));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(s.count, -12);
    EXPECT_EQ(s.big, 9000000000);
    EXPECT_EQ(s.small, 200);
    EXPECT_EQ(s.ratio, 150.0);
    EXPECT_EQ(s.letter, u'é');
    EXPECT_EQ(s.colour, TColour::clGreen);
    EXPECT_EQ(s.colours, 0b101);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.text, "a &amp; b");
}

TEST(QuickRTTI, ANonEmptyValueThatDoesNotConvertStopsTheRead) {
    struct Case {
        std::string elements;
        std::string error;
    };
    // 2147483648 is one past the largest int32. Hex, a comma decimal and "inf" are rejected, and
    // enumeration, set and Boolean texts must be known names.
    const Case cases[] = {
        {"<COUNT>12x</COUNT>", "EConvertError: '12x' is not a valid integer value"},
        {"<COUNT>2147483648</COUNT>", "EConvertError: '2147483648' is not a valid integer value"},
        {"<SMALL>256</SMALL>", "EConvertError: '256' is not a valid integer value"},
        {"<COUNT>0x10</COUNT>", "EConvertError: '0x10' is not a valid integer value"},
        {"<RATIO>1,5</RATIO>", "EConvertError: '1,5' is not a valid floating point value"},
        {"<RATIO>inf</RATIO>", "EConvertError: 'inf' is not a valid floating point value"},
        {"<COLOUR>clPink</COLOUR>", "EPropertyConvertError: Invalid property element: clPink"},
        {"<COLOURS>clRed,clPink</COLOURS>",
         "EPropertyConvertError: Invalid property element: clPink"},
        {"<ACTIVE>yes</ACTIVE>", "EPropertyConvertError: Invalid property element: yes"},
        {"<ONCHANGE>x</ONCHANGE>", "EPropertyError: Invalid property type: TNotifyEvent"},
    };
    for (const Case& c : cases) {
        // A fresh object per case means an empty Lines list can only come from a read that stopped
        // before reaching LINES.
        TSample s;
        // LINES comes last in property order, whatever the order of the elements.
        EXPECT_EQ(Read(s, Doc("<LINES><L>after</L></LINES>" + c.elements)).error, c.error)
            << c.elements;
        EXPECT_EQ(s.lines->Count(), 0) << "the read must stop at " << c.elements;
    }
}

// An empty value resets an enumeration to its first name, a set to 0 and a Boolean to false. An
// empty integer or method value is reported through the notifier as the error plus "Error setting
// NAME on TSample", with the property left as it was, and reading goes on to SMALL.
TEST(QuickRTTI, EmptyValuesResetEnumerationsAndSetsAndReportTheRestAndGoOn) {
    TSample s;
    s.colours = 3;
    const ReadResult r =
        Read(s, Doc("<COUNT></COUNT><COLOUR /><COLOURS>[]</COLOURS><ACTIVE> </ACTIVE>"
                    "<TEXT></TEXT><ONCHANGE></ONCHANGE><RATIO/><Small>5</Small>"));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.colour, TColour::clRed);
    EXPECT_EQ(s.colours, 0);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.ratio, 0.0);  // "<RATIO/>" is unnamed: nothing happens
    EXPECT_EQ(s.small, 5);
    EXPECT_EQ(
        r.messages,
        (std::vector<std::string>{
            "EConvertError: '' is not a valid integer value\r\nError setting COUNT on TSample",
            "EPropertyError: Invalid property type: TNotifyEvent\r\nError setting ONCHANGE on "
            "TSample"}));
}

// The first matching element wins even when a later one differs in case. In "a<B>x</B>c" the
// leading "a" joins B's body, so TEXT gets the remaining "c" followed by B's markup.
TEST(QuickRTTI, OnlyTheFirstOfTwoElementsCountsAndAnElementWithChildrenGivesItsMarkup) {
    TSample s;
    Read(s, Doc("<TEXT>first</TEXT><Text>second</Text><COUNT>1</COUNT>"));
    EXPECT_EQ(s.text, "first");
    Read(s, Doc("<TEXT>a<B>x</B>c</TEXT>"));
    EXPECT_EQ(s.text, "c<B>ax</B>\r\n");
}

TEST(QuickRTTI, NumbersIgnoreTheGlobalLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // A comma decimal point is installed globally. The reader must still accept only ".", and the
    // global locale is restored afterwards.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    TSample s;
    EXPECT_EQ(Read(s, Doc("<RATIO>2.25</RATIO>")).error, "");
    EXPECT_EQ(s.ratio, 2.25);
    EXPECT_NE(Read(s, Doc("<RATIO>2,5</RATIO>")).error, "");
    // Reading must not have changed the global locale.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
    std::locale::global(saved);
}

TEST(QuickRTTI, StringListsTakeEveryChildBody) {
    struct Case {
        std::string lines;
        std::vector<std::string> expected;
    };
    // Every child becomes a line whatever its name, and INDEX is ignored. The first "<LINE/>" has
    // no space, is unnamed and is skipped. An empty list still clears the old line.
    const Case cases[] = {
        {"<LINE INDEX=\"5\">a</LINE><X>b</X>", {"a", "b"}},
        {"<LINE/><LINE />", {""}},  // without a space the line element is unnamed: no line
        {"<LINE></LINE><LINE />", {"", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TSample s;
        s.lines->Add("old");
        Read(s, Doc("<LINES TYPE=\"TStringList\">" + c.lines + "</LINES>"));
        EXPECT_EQ(s.lines->Lines(), c.expected) << c.lines;
    }
}

TEST(QuickRTTI, AssigningNoTargetLetsGoOfTheOldOne) {
    TSample s;
    TMiddleXQuickRTTI reader;
    reader.SetRTTIObject(&s);
    // Passing nullptr drops the target. The later SetXML then changes nothing, and the reader
    // reports "nil" and empty XML.
    reader.SetRTTIObject(nullptr);
    reader.SetXML(Doc("<COUNT>1</COUNT>"));
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(reader.TagClassType(), "nil");
    EXPECT_EQ(reader.XML(), "");
}

TEST(QuickRTTI, ReadingXmlGivesTheCanonicalForm) {
    TSample s;
    s.colours = 0b011;
    s.lines->Add("x");
    s.lines->Add("y");
    TMiddleXQuickRTTI reader;
    reader.SetRTTIObject(&s);
    EXPECT_EQ(reader.TagName(), "Sample");
    EXPECT_EQ(reader.TagClassType(), "TSample");
    // The canonical form uses upper-case names and CRLF after each element, writes the set without
    // spaces, the Boolean as True and 0.0 as 0, and gives each line an INDEX.
    EXPECT_EQ(
        reader.XML(),
        "<Sample TYPE=\"TSample\">\r\n<COUNT>7</COUNT>\r\n<BIG>0</BIG>\r\n<SMALL>0</SMALL>\r\n"
        "<RATIO>0</RATIO>\r\n<LETTER>?</LETTER>\r\n<COLOUR>clBlue</COLOUR>\r\n"
        "<COLOURS>[clRed,clGreen]</COLOURS>\r\n<ACTIVE>True</ACTIVE>\r\n"
        "<TEXT>unchanged</TEXT>\r\n"
        "<LINES TYPE=\"TStringList\">\r\n<LINE INDEX=\"0\">x</LINE><LINE INDEX=\"1\">y</LINE>"
        "</LINES>\r\n</Sample>\r\n");
    EXPECT_EQ(reader.Schema(), "<Not Supported/>");
}

}  // namespace
}  // namespace tresk
