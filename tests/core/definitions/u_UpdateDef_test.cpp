/*
 * Tests TUpdateDefinities and its item collections as read from text by LoadFromXML. Most faults
 * abort the load with an Exception, which LoadError turns into "ClassName: Message". A value that
 * fails to convert is reported instead, to an IReadNotifier or else to the debug channel, and
 * reading goes on. Other tests cover published property order, owned components created from a
 * TYPE attribute, name uniqueness, and limits on depth, size and element count. The rest cover
 * quoting in messages, agreement of the walking and reparsing read modes, the canonical write
 * round trip, and the helpers for files, sums, variable lookup and date texts.
 */
#include "core/definitions/u_UpdateDef.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ExampleDocument.h"
#include "core/definitions/MiddlexRTTI.h"
#include "core/definitions/MiddlexRTTI_Writer.h"
#include "platform/Exception.h"
#include "support/Growth.h"
#include "support/Overrides.h"

namespace tresk {
namespace {

using test::ExampleDocument;
using test::ExampleFileItem;

// Keeps messages in arrival order, so a test can compare the whole list, including that an element
// produced no message.
class RecordingNotifier : public IReadNotifier {
public:
    void ShowReadMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// The error message of a load, empty when it succeeded.
std::string LoadError(TUpdateDefinities& d, const std::string& text, IReadNotifier* n = nullptr) {
    // Only Exception is caught; anything else escapes and fails the test, so an empty result means
    // the load returned normally.
    try {
        d.LoadFromXML(text, n);
        return {};
    } catch (const Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
}

TEST(UpdateDefinities, NewObjectsStartAsDescribed) {
    TUpdateDefinities d;
    EXPECT_EQ(d.Name(), "DEFINITIONS");
    EXPECT_EQ(d.Tag(), 0);
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.Applicaties().Count(), 0);
    EXPECT_EQ(d.Variables().Count(), 0);
    // The collection's owner is the definitions object itself, not null.
    EXPECT_EQ(d.Applicaties().Owner(), &d);
    TFileCollection files;
    TFileItem& item = files.Add();
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsNone);
    EXPECT_FALSE(item.InExeDir());
    EXPECT_FALSE(item.InDataDir());
    EXPECT_EQ(item.Prefixen().Count(), 0);
}

TEST(UpdateDefinities, PublishesThePropertiesInDeclarationOrder) {
    // Collects names in the order PublishedProperties yields them, so the expectations check order
    // as well as membership.
    auto names = [](const TClassInfo& c) {
        std::vector<std::string> out;
        for (const TPropInfo* p : c.PublishedProperties()) out.emplace_back(p->name);
        return out;
    };
    EXPECT_EQ(names(TUpdateDefinities::StaticClass()),
              (std::vector<std::string>{"Name", "Tag", "Enabled", "Applicaties", "Variables"}));
    EXPECT_EQ(names(TFileItem::StaticClass()),
              (std::vector<std::string>{"VersieIndex", "IsExtern", "Filename", "SourceURL",
                                        "DestinationDir", "DateTime", "Filesize", "Versie", "Flags",
                                        "CRC", "Prefixen", "FileStatus"}));
    EXPECT_EQ(names(TApplicationItem::StaticClass()),
              (std::vector<std::string>{"AppID", "VersionIndex", "Omschrijving", "LaatsteUpdate",
                                        "ActivatieDatum", "Versie", "Packages"}));
}

TEST(UpdateDefinities, LoadsTheExampleDocument) {
    TUpdateDefinities d;
    ASSERT_EQ(LoadError(d, ExampleDocument()), "");
    EXPECT_TRUE(d.Enabled());
    ASSERT_EQ(d.Applicaties().Count(), 1);
    const TApplicationItem& app = d.Applicaties().Items(0);
    EXPECT_EQ(app.AppID(), "17");
    EXPECT_EQ(app.VersionIndex(), 412);
    EXPECT_EQ(app.ActivatieDatum(), "20120305080000");
    ASSERT_EQ(app.Packages().Count(), 1);
    EXPECT_EQ(app.Packages().Items(0).Omschrijving(), "Programmabestanden");
    const TFileItem& f = app.Packages().Items(0).Bestanden().Items(0);
    EXPECT_EQ(f.Filename(), "Voorbeeld.exe");
    EXPECT_EQ(f.DestinationDir(), "C:\\Voorbeeld\\");
    EXPECT_EQ(f.Filesize(), 1048576);
    // Flags compare as a set; the canonical form later lists these same two flags in the other
    // order.
    EXPECT_EQ(f.Flags(), (TFileFlags{TFileFlag::ffOverwrite, TFileFlag::ffRegisterAX}));
    EXPECT_EQ(f.Prefixen().Lines(), (std::vector<std::string>{"ABC", "DEF"}));
    EXPECT_EQ(d.Variables().Items(0).VarValue(), "C:\\Voorbeeld");
}

TEST(UpdateDefinities, CollectionItemErrorsNameTheOutermostItemClass) {
    struct Case {
        std::string from, to, error;
    };
    // The item-class errors report the class of the outermost collection item being read. A
    // misspelled package type is reported as TApplicationItem, and an item with no TYPE gives
    // empty brackets. A bad ENABLED value is not wrapped and keeps its own class.
    const Case cases[] = {
        {"TPackageItem\"", "TPackagItem\"",
         "EClassNotFound: Error Handling class [TApplicationItem]"},
        {"<CRC>0", "<CRC>zero", "EConvertError: Error Handling class [TApplicationItem]"},
        {"<VariableItem TYPE=\"TVariableItem\">", "<VariableItem>",
         "EClassNotFound: Error Handling class []"},
        {"<VariableItem TYPE=\"TVariableItem\">", "<VariableItem TYPE=\"TFileItem\">",
         "EInvalidCast: Error Handling class [TFileItem]"},
        {"<ENABLED>True", "<ENABLED>Ja", "EPropertyConvertError: Invalid property element: Ja"},
    };
    for (const Case& c : cases) {
        std::string text = ExampleDocument();
        // Only the first occurrence of each "from" text is replaced, so each case changes one
        // element of the example.
        text.replace(text.find(c.from), c.from.size(), c.to);
        TUpdateDefinities d;
        EXPECT_EQ(LoadError(d, text), c.error) << c.to;
    }
}

// Items with no child elements are skipped, whether their TYPE is valid or not. Self-closing
// property elements change nothing, and a repeated element after the first is ignored without a
// message.
TEST(UpdateDefinities, EmptyAndUnnamedElementsFollowTheDialect) {
    TUpdateDefinities d;
    RecordingNotifier notifier;
    const std::string files =
        ExampleFileItem("a.exe", "<VERSIEINDEX></VERSIEINDEX><ISEXTERN /><FLAGS />") +
        ExampleFileItem("b.exe", "<CRC/><PREFIXEN TYPE=\"TStringList\" />") +
        "<FileItem TYPE=\"TFileItem\"></FileItem>\r\n<FileItem TYPE=\"Nonsense\" />";
    ASSERT_EQ(LoadError(d, ExampleDocument(files), &notifier), "");
    const TFileCollection& b = d.Applicaties().Items(0).Packages().Items(0).Bestanden();
    ASSERT_EQ(b.Count(), 2);                   // items without child elements are skipped
    EXPECT_EQ(b.Items(0).VersieIndex(), 412);  // only the first of two elements counts
    EXPECT_FALSE(b.Items(0).IsExtern());
    EXPECT_EQ(b.Items(0).Flags(), (TFileFlags{TFileFlag::ffOverwrite, TFileFlag::ffRegisterAX}));
    EXPECT_EQ(b.Items(1).Prefixen().Count(), 0);

    const std::string empties =
        "<FileItem TYPE=\"TFileItem\">\r\n<VERSIEINDEX></VERSIEINDEX>"
        "<ISEXTERN /><FLAGS /><CRC/></FileItem>\r\n";
    // The same notifier collects both loads, so its single message shows that only the empty
    // VERSIEINDEX here was reported, and that the first load reported nothing.
    ASSERT_EQ(LoadError(d, ExampleDocument(empties), &notifier), "");
    const TFileItem& e = d.Applicaties().Items(0).Packages().Items(0).Bestanden().Items(0);
    EXPECT_EQ(e.VersieIndex(), 0);
    EXPECT_EQ(e.Flags(), TFileFlags{});
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{"EConvertError: '' is not a valid integer "
                                        "value\r\nError setting VERSIEINDEX on TFileItem"}));
}

TEST(UpdateDefinities, AnEmptyCollectionElementOrItemsWithoutChildrenGiveAnEmptyCollection) {
    TUpdateDefinities d;
    // Shows that a load replaces a collection's items rather than adding to them: the OLD entry is
    // gone afterwards.
    d.Variables().Add().SetVarName("OLD");
    ASSERT_EQ(
        LoadError(d,
                  "<DEFINITIONS><VARIABLES><VariableItem TYPE=\"TVariableItem\" />"
                  "<VariableItem TYPE=\"TVariableItem\">x</VariableItem></VARIABLES>"
                  "<APPLICATIES TYPE=\"TApplicationCollection\"></APPLICATIES></DEFINITIONS>"),
        "");
    EXPECT_EQ(d.Variables().Count(), 0);
    EXPECT_EQ(d.Applicaties().Count(), 0);
}

// The root element's name is not checked here, since "D" loads like DEFINITIONS.
TEST(UpdateDefinities, WithoutANotifierTheMessageGoesToTheDebugChannel) {
    std::string trace;
    TUpdateDefinities d;
    std::string error;
    {
        // The sink covers only this load, and the empty TAG's message is prefixed " - ". ENABLED
        // after it is still applied.
        test::ScopedDebugSink sink([&](const std::string& m) { trace += m; });
        error = LoadError(d, "<D><TAG></TAG><ENABLED>True</ENABLED></D>");
    }
    EXPECT_EQ(error, "");
    EXPECT_TRUE(d.Enabled());
    EXPECT_EQ(trace,
              " - EConvertError: '' is not a valid integer value\r\nError setting TAG on "
              "TUpdateDefinities");
}

// The load still succeeds, but every property keeps its initial value.
TEST(UpdateDefinities, ACommentBeforeTheRootHidesEveryProperty) {
    TUpdateDefinities d;
    ASSERT_EQ(LoadError(d, "<!-- service -->" + ExampleDocument()), "");
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.Applicaties().Count(), 0);
}

// An empty NAME is accepted and clears the default "DEFINITIONS"; TAG takes a negative integer.
TEST(UpdateDefinities, ComponentNamesMustBeIdentifiers) {
    TUpdateDefinities d;
    EXPECT_EQ(LoadError(d, "<D><NAME>two words</NAME></D>"),
              "EComponentError: 'two words' is not a valid component name");
    EXPECT_EQ(LoadError(d, "<D><NAME></NAME><TAG>-5</TAG></D>"), "");
    EXPECT_EQ(d.Name(), "");
    EXPECT_EQ(d.Tag(), -5);
}

// Each child of _COMPONENTS is created from its TYPE, named after its element and owned by the
// object being read.
TEST(UpdateDefinities, OwnedComponentsAreCreatedFromTheirType) {
    TUpdateDefinities d;
    ASSERT_EQ(LoadError(d,
                        "<D><_COMPONENTS><Extra TYPE=\"TUpdateDefinities\"><ENABLED>True</ENABLED>"
                        "</Extra></_COMPONENTS></D>"),
              "");
    ASSERT_EQ(d.ComponentCount(), 1);
    auto& extra = dynamic_cast<TUpdateDefinities&>(d.Components(0));
    EXPECT_EQ(extra.Name(), "Extra");
    EXPECT_TRUE(extra.Enabled());
    EXPECT_EQ(extra.Owner(), &d);
    // A class that exists but is not a component gives EInvalidCast, while an unknown class gives
    // EClassNotFound.
    EXPECT_EQ(LoadError(d, "<D><_COMPONENTS><X TYPE=\"TFileItem\"><A>1</A></X></_COMPONENTS></D>"),
              "EInvalidCast: Invalid class typecast");
    EXPECT_EQ(LoadError(d, "<D><_COMPONENTS><X TYPE=\"TNope\"><A>1</A></X></_COMPONENTS></D>"),
              "EClassNotFound: Class TNope not found");
}

// An owner with this many components, named C0, C1, ... and tagged with their number.
std::string ManyComponents(int count) {
    // Each component is created and named before the next, so name checks run once per component
    // against a growing set of siblings.
    std::string text = "<D><_COMPONENTS>";
    for (int i = 0; i < count; ++i) {
        const std::string name = "C" + std::to_string(i);
        text += "<" + name + " TYPE=\"TUpdateDefinities\"><TAG>" + std::to_string(i) + "</TAG></" +
                name + ">";
    }
    return text + "</_COMPONENTS></D>";
}

// Each name is checked against the owner's other components without comparing it with
// every one of them: reading grows with the number of components, not with its square.
TEST(UpdateDefinities, ManyOwnedComponentsAreReadInLinearTime) {
    // The texts are built before timing starts, so only reading is measured, at 5000 and 20000
    // components.
    constexpr int kComponents = 5000;
    const std::map<int, std::string> texts = {{kComponents, ManyComponents(kComponents)},
                                              {4 * kComponents, ManyComponents(4 * kComponents)}};
    const double growth = test::GrowthAtFourTimesTheSize(
        [&](int size) {
            TUpdateDefinities d;
            ASSERT_EQ(LoadError(d, texts.at(size)), "");
            ASSERT_EQ(d.ComponentCount(), size);
            // Checking the last component's name and tag confirms that all were read, in order.
            EXPECT_EQ(d.Components(size - 1).Name(), "C" + std::to_string(size - 1));
            EXPECT_EQ(d.Components(size - 1).Tag(), size - 1);
        },
        kComponents);
    RecordProperty("GrowthAtFourTimesTheComponents", std::to_string(growth));
    // Comparing every name with every sibling grows sixteenfold here.
    EXPECT_LT(growth, 8.0);
}

// Names are unique among an owner's components, without regard to case; a component that
// takes another name gives its old one free.
TEST(UpdateDefinities, OwnedComponentNamesStayUnique) {
    // Leaves the element open; each case closes it after any extra children.
    const std::string item = " TYPE=\"TUpdateDefinities\"><ENABLED>True</ENABLED>";
    struct Case {
        std::string components;
        std::string error;
    } cases[] = {
        {"<A" + item + "</A><a" + item + "</a>",
         "EComponentError: A component named a already exists"},
        {"<A" + item + "<NAME>B</NAME></A><B" + item + "</B>",
         "EComponentError: A component named B already exists"},
        {"<A" + item + "<NAME>B</NAME></A><A" + item + "</A>", ""},
    };
    for (const auto& c : cases) {
        TUpdateDefinities d;
        EXPECT_EQ(LoadError(d, "<D><_COMPONENTS>" + c.components + "</_COMPONENTS></D>"), c.error)
            << c.components;
    }
}

TEST(UpdateDefinities, DeeplyNestedComponentsAreRefusedNotFollowed) {
    std::string text = "<D>";
    // No element is ever closed, so each level opens inside the previous one; the read stops at
    // the 64-level limit instead of recursing 5000 deep.
    for (int i = 0; i < 5000; ++i)
        text += "<_COMPONENTS><C" + std::to_string(i) + " TYPE=\"TUpdateDefinities\">";
    TUpdateDefinities d;
    EXPECT_EQ(LoadError(d, text), "EReadError: Objects nested deeper than 64 levels");
}

TEST(UpdateDefinities, TextFormsThatWouldExplodeAreRefused) {
    // Every repeated name repeats the first value in the text form: 50,000 copies of a
    // 200 kB value as the stored value of NAME.
    std::string repeated;
    // Each " a=" adds an attribute with no value of its own.
    for (int i = 0; i < 50000; ++i) repeated += " a=";
    TUpdateDefinities d;
    EXPECT_EQ(
        LoadError(d, "<D><NAME><X a=" + std::string(200000, 'v') + repeated + " /></NAME></D>"),
        "EReadError: The document's element texts are too large to read");
    // A value with a little markup stays within the budget.
    EXPECT_EQ(LoadError(d,
                        "<D><VARIABLES><V TYPE=\"TVariableItem\"><VARVALUE><X a=1 a=2 /></VARVALUE>"
                        "</V></VARIABLES></D>"),
              "");
    // The stored value is the element's text form: quoted values, the second "a" repeating the
    // first value, and a trailing CRLF.
    EXPECT_EQ(d.Variables().Items(0).VarValue(), "<X a=\"1\" a=\"1\" />\r\n");
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    // Reserving the full size avoids repeated regrowth for the megabyte-sized pieces below.
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// What a read builds (elements, attributes, texts) is paid for by the document's size: a
// stream of tiny elements is refused before its tree outgrows the document many times over,
// while a real document of that size reads; and no document larger than the service's
// largest answer is read at all.
TEST(UpdateDefinities, TheWorkOfAReadIsBoundByTheDocumentsSize) {
    // The first three cases make about 2 MB of text from 2- or 4-byte pieces, each adding an
    // element or attribute. A real document built from 6000 file items is allowed. The last case
    // exceeds kMaxDocumentBytes by one byte and is refused before any parsing.
    const std::string tooMany = "EReadError: The document has too many elements for its size";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"opening tags without brackets", "<D>" + Repeated("a>", 1 << 20), tooMany},
        {"unnamed empty elements", "<D>" + Repeated("/>", 1 << 20), tooMany},
        {"attributes", "<D " + Repeated("a=1 ", 1 << 19) + "x>", tooMany},
        {"a real document of the same size",
         ExampleDocument(Repeated(ExampleFileItem("Voorbeeld.exe", "<VERSIE></VERSIE>\r\n"), 6000)),
         ""},
        {"one byte more than the service may answer",
         std::string(TUpdateDefinities::kMaxDocumentBytes + 1, ' '),
         "EReadError: The document is larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        TUpdateDefinities d;
        EXPECT_EQ(LoadError(d, c.text), c.error) << c.what;
    }
}

// A message quotes a few hundred characters of a value at most, marked as cut, and shows a
// NUL byte instead of ending there: a message about a 7 MB value is not 7 MB long.
TEST(UpdateDefinities, MessagesQuoteAtMostAFewHundredCharactersOfAValue) {
    // Each quoted value keeps 300 characters, then reports its full size in bytes. "x" plus
    // 7340032 sevens is 7340033 bytes, so the message shows "x", 299 sevens and that count.
    const std::string big(7 * 1024 * 1024, '7');
    // A two-byte character across the cut stays whole: the cut comes before it.
    const std::string accented = std::string(299, 'e') + "\xC3\xA9" + std::string(1000, 'e');
    const std::string cut = "...(cut, " + std::to_string(big.size() + 1) + " bytes in all)";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"an integer", "<D><TAG>x" + big + "</TAG></D>",
         "EConvertError: 'x" + big.substr(0, 299) + cut + "' is not a valid integer value"},
        {"a NUL byte",
         std::string("<D><TAG>12\0"
                     "3</TAG></D>",
                     22),
         "EConvertError: '12\\03' is not a valid integer value"},
        {"a member", "<D><ENABLED>" + accented + "</ENABLED></D>",
         "EPropertyConvertError: Invalid property element: " + std::string(299, 'e') +
             "...(cut, 1301 bytes in all)"},
        {"a component name", "<D><NAME>x" + big + "-</NAME></D>",
         "EComponentError: 'x" + big.substr(0, 299) + "...(cut, " + std::to_string(big.size() + 2) +
             " bytes in all)' is not a valid component name"},
        {"an item class", "<D><VARIABLES><V TYPE=\"T" + big + "\"><A>1</A></V></VARIABLES></D>",
         "EClassNotFound: Error Handling class [T" + big.substr(0, 299) + cut + "]"},
    };
    for (const auto& c : cases) {
        TUpdateDefinities d;
        EXPECT_EQ(LoadError(d, c.text), c.error) << c.what;
    }
}

// Documents without mixed content and unnamed elements read the same by walking the
// tree and by re-reading each nested element's text form; where they differ the reader
// gives what re-reading gives.
TEST(UpdateDefinities, WalkingReadsWhatReparsingReads) {
    // Each document is read in both modes; the later entries hold mixed content, unnamed elements
    // or a "/" in a name or value, where reparsing decides the result.
    const std::string documents[] = {
        ExampleDocument(),
        ExampleDocument(ExampleFileItem("a.exe") +
                        ExampleFileItem("zadovev.exe", "<FLAGS>[]</FLAGS>")),
        ExampleDocument(ExampleFileItem("a.exe",
                                        "<PREFIXEN TYPE=\"TStringList\"><LINE INDEX=\"0\"></LINE>"
                                        "<LINE x=1 /></PREFIXEN>")),
        // Mixed content and unnamed elements: the walk falls back to re-reading.
        ExampleDocument(ExampleFileItem("m.exe",
                                        "<PREFIXEN TYPE=\"TStringList\">lead<LINE>x</LINE>"
                                        "<LINE/><LINE />tail</PREFIXEN>")),
        ExampleDocument("lead" + ExampleFileItem("n.exe") +
                        "<FileItem TYPE=\"TFileItem\"><CRC/></FileItem>"),
        ExampleDocument(
            ExampleFileItem("q.exe", "<PREFIXEN TYPE=\"TStringList\">x<LINE/>y</PREFIXEN>")),
        // A "/" in a name or value: harmless in an element with content, while the text
        // form of an empty one opens an element that takes in what follows.
        ExampleDocument(ExampleFileItem("s.exe", "<EXTRA/INFO>x</EXTRA/INFO>") +
                        ExampleFileItem("t.exe", "<EXTRA x=a/b>y</EXTRA>")),
        ExampleDocument(ExampleFileItem("u.exe", "<EXTRA/INFO></EXTRA/INFO>") +
                        ExampleFileItem("v.exe")),
        ExampleDocument(ExampleFileItem("w.exe", "<EXTRA x=\"a/b\"></EXTRA>") +
                        ExampleFileItem("x.exe")),
    };
    for (const std::string& text : documents) {
        std::string outputs[2];
        int i = 0;
        // Each mode records either the canonical text or the exception message, so failures must
        // also match between the modes.
        for (auto mode : {TMiddleXQuickRTTI::TNestedReading::Walk,
                          TMiddleXQuickRTTI::TNestedReading::Reparse}) {
            TUpdateDefinities d;
            TMiddleXQuickRTTI reader;
            reader.SetNestedReading(mode);
            reader.SetRTTIObject(&d);
            try {
                reader.SetXML(text);
                outputs[i++] = WriteCanonical(d);
            } catch (const Exception& e) {
                outputs[i++] = e.Message();
            }
        }
        EXPECT_EQ(outputs[0], outputs[1]) << text;
    }
}

// An element whose text form does not read back to it marks the subtree that holds it, not
// the whole document: a large document with one odd element is read by walking everywhere
// else, and the odd one changes nothing where its text form does read back.
TEST(UpdateDefinities, AnOddElementIsReadAsReparsingGivesItWithoutReparsingTheDocument) {
    // Only file 1800 carries the element whose text form differs. The checks show that it and the
    // items after it are still read normally.
    const int kFiles = 3600;  // about 1.1 MB
    std::string files;
    for (int i = 0; i < kFiles; ++i) {
        files += ExampleFileItem("f" + std::to_string(i) + ".exe",
                                 i == kFiles / 2 ? "<EXTRA/INFO>x</EXTRA/INFO>\r\n" : "");
    }
    const std::string text = ExampleDocument(files);
    ASSERT_GT(text.size(), 1100000u);
    TUpdateDefinities d;
    ASSERT_EQ(LoadError(d, text), "");
    const TFileCollection& read = d.Applicaties().Items(0).Packages().Items(0).Bestanden();
    ASSERT_EQ(read.Count(), kFiles);
    EXPECT_EQ(read.Items(kFiles / 2).Filename(), "f1800.exe");
    // The odd element is not a property, so this item's CRC keeps 0.
    EXPECT_EQ(read.Items(kFiles / 2).CRC(), 0);
    EXPECT_EQ(read.Items(kFiles - 1).Filesize(), 1048576);
}

TEST(UpdateDefinities, MixedContentReadsAsReparsingGivesIt) {
    TUpdateDefinities d;
    ASSERT_EQ(LoadError(d, ExampleDocument(ExampleFileItem(
                               "m.exe",
                               "<PREFIXEN TYPE=\"TStringList\">lead<LINE>x</LINE><LINE/>"
                               "<LINE />tail</PREFIXEN>"))),
              "");
    // Re-read as text, the body "tail" leads the first line and the unnamed element is gone.
    EXPECT_EQ(d.Applicaties().Items(0).Packages().Items(0).Bestanden().Items(0).Prefixen().Lines(),
              (std::vector<std::string>{"tailleadx", ""}));
}

TEST(UpdateDefinities, CanonicalFormReadsBackToItself) {
    TUpdateDefinities d;
    // The second file name holds two spaces, so the canonical form must keep whitespace inside
    // values.
    ASSERT_EQ(LoadError(d, ExampleDocument(ExampleFileItem("a.exe") + ExampleFileItem("b  c.exe"))),
              "");
    const std::string first = WriteCanonical(d);
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the root and its first three properties.
    EXPECT_EQ(first.rfind("<DEFINITIONS TYPE=\"TUpdateDefinities\">\r\n<NAME>DEFINITIONS</NAME>\r\n"
                          "<TAG>0</TAG>\r\n<ENABLED>True</ENABLED>\r\n",
                          0),
              0u);
    EXPECT_NE(first.find("<FileItem TYPE=\"TFileItem\">\r\n<VERSIEINDEX>412</VERSIEINDEX>\r\n"),
              std::string::npos);
    EXPECT_NE(first.find(
                  "<FLAGS>[ffRegisterAX,ffOverwrite]</FLAGS>\r\n<CRC>0</CRC>\r\n<FILESTATUS>fsNone"
                  "</FILESTATUS>\r\n<PREFIXEN TYPE=\"TStringList\">\r\n</PREFIXEN>\r\n</FileItem>"),
              std::string::npos);
    TUpdateDefinities again;
    ASSERT_EQ(LoadError(again, first), "");
    // Writing the reloaded object must reproduce the first text byte for byte.
    EXPECT_EQ(WriteCanonical(again), first);
}

TEST(UpdateDefinities, RemoveExcludedFilesDropsExactlyTheThreeNames) {
    TUpdateDefinities d;
    TApplicationItem& app = d.Applicaties().Add();
    TFileCollection& one = app.Packages().Add().Bestanden();
    // Only the three names matched whole, without regard to case, are removed; names with extra
    // characters before or after stay.
    for (const char* n : {"zadovev.exe", "ZADOVEV1.EXE", "keep.exe", "Pelmar.Nu", "PELMAR.NU",
                          "ZADOVEV2.EXE", "XZADOVEV.EXE", "zadovev.exe.bak"}) {
        one.Add().SetFilename(n);
    }
    TFileCollection& two = app.Packages().Add().Bestanden();
    two.Add().SetFilename("ZADOVEV.EXE");
    d.RemoveExcludedFiles();
    std::vector<std::string> left;
    for (int i = 0; i < one.Count(); ++i) left.push_back(one.Items(i).Filename());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.exe", "ZADOVEV2.EXE", "XZADOVEV.EXE",
                                              "zadovev.exe.bak"}));
    // Matches are removed from every package, and a package left empty is kept.
    EXPECT_EQ(two.Count(), 0);
    EXPECT_EQ(app.Packages().Count(), 2);
}

TEST(UpdateDefinities, CountsAndSumsOverAllPackages) {
    TApplicationCollection apps(nullptr);
    TApplicationItem& app = apps.Add();
    app.Packages().Add().Bestanden().Add().SetFilesize(100);
    TFileCollection& b = app.Packages().Add().Bestanden();
    b.Add().SetFilesize(2147483647);
    b.Add().SetFilesize(2);
    EXPECT_EQ(app.FileCount(), 3);
    // 2147483647 + 2 wraps to -2147483647; adding the first package's 100 gives -2147483547.
    EXPECT_EQ(b.TotalSize(), -2147483647);  // a plain 32-bit sum wraps
    EXPECT_EQ(app.TotalSize(), -2147483547);
}

TEST(UpdateDefinities, FindByNameComparesTheUpperCasedVarNameWithTheNameAsGiven) {
    TVariableCollection vars(nullptr);
    vars.Add().SetVarName("ExeDir");
    TVariableItem& second = vars.Add();
    second.SetVarName("EXEDIR");
    // The stored name is upper-cased and compared with the argument as given. "EXEDIR" matches
    // both items and the first is returned, while "ExeDir" matches none.
    EXPECT_EQ(vars.FindByName("EXEDIR"), &vars.Items(0));
    EXPECT_EQ(vars.FindByName("ExeDir"), nullptr);
    EXPECT_EQ(vars.FindByName("OTHER"), nullptr);
}

TEST(DefinitionDateToDateTime, ConvertsDateTexts) {
    // Counts days from 18991230, so 20240131 is day 45322. A 14-character text adds the time as a
    // fraction of a day.
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("20240131"), 45322.0);
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("20240131235959"), 45322.0 + 86399.0 / 86400.0);
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("18991230"), 0.0);
    // 18991229 is day -1, and noon pushes it half a day further from zero, giving -1.5.
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("189912291200"
                                              "00"),
                     -1.5);
    // A 9-character text reads only its first 8 as the date: 2024-02-29 is 45322 + 29 = 45351.
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("202402291"), 45351.0);  // 9 characters: date only
    // Characters, not bytes, decide: nine characters, of which one takes two or three bytes.
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("20240131\xC3\xA9"), 45322.0);
    EXPECT_DOUBLE_EQ(DefinitionDateToDateTime("20240131\xE2\x82\xAC"), 45322.0);
    // A character outside the 16-bit plane counts as two.
    EXPECT_THROW(DefinitionDateToDateTime("20240131\xF0\x9F\x98\x80"), EConvertError);
    // Rejected are 12 characters, 30 February, 6 characters, letters in the date, hour 24 with
    // minute 60, and the empty text.
    for (const char* bad :
         {"202401312359", "20240230", "202401", "2024AB31", "20240131246000", ""}) {
        EXPECT_THROW(DefinitionDateToDateTime(bad), EConvertError) << bad;
    }
}

}  // namespace
}  // namespace tresk
