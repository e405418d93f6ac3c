/*
 * Tests how update variables are expanded. A $NAME$ marker is matched without regard to case and
 * replaced one variable at a time, in list order. Each value is expanded against the rest of the
 * list. A file entry gets a normalised destination folder and an expanded source.
 * SystemVariablesTest points the program path, the registry folder and the home folder at fixed
 * places, so AddSystemVariables yields known folders. It also shows that variables already in the
 * list keep their values.
 */
#include "core/update/u_Variables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/Program.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

// A list of variables in order: name, value.
void Fill(TVariableCollection& list, const std::vector<std::pair<std::string, std::string>>& vars) {
    // Each pair is appended, so the vector's order is the order in which the variables take their
    // passes.
    for (const auto& [name, value] : vars) {
        TVariableItem& item = list.Add();
        item.SetVarName(name);
        item.SetVarValue(value);
    }
}

// Reads the items back by index, so a whole list can be compared at once, order included.
std::vector<std::pair<std::string, std::string>> Contents(const TVariableCollection& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < list.Count(); ++i) {
        out.emplace_back(list.Items(i).VarName(), list.Items(i).VarValue());
    }
    return out;
}

// Each variable gets one pass, in list order. Text brought in by a value is still seen by the
// variables after it, but a marker for an earlier variable stays literal. A marker with no closing
// dollar is left alone.
TEST(Variables, PlaceholdersAreReplacedInListOrderWithoutRegardToCase) {
    TVariableCollection list(nullptr);
    // Trace for "$A$": A's pass gives "$B$x", then B's pass turns $B$ into "y", so the result is
    // "yx".
    Fill(list, {{"EXEDIR", "/opt/omnar/tresk"}, {"Later", "$ExeDir$"}, {"A", "$B$x"}, {"B", "y"}});
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"$EXEDIR$\\bin", "/opt/omnar/tresk\\bin"},
        {"$exedir$/$ExeDir$", "/opt/omnar/tresk//opt/omnar/tresk"},
        {"$A$", "yx"},            // the value of A is searched again for the variables after it
        {"$later$", "$ExeDir$"},  // EXEDIR came before: its pass is over
        {"$UNKNOWN$\\x", "$UNKNOWN$\\x"},
        {"no dollar at all", "no dollar at all"},
        {"$EXEDIR", "$EXEDIR"},
    };
    // The input text is streamed with each failure, so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(ExpandVariables(c.text, list), c.expanded) << c.text;
}

TEST(Variables, ValuesAreExpandedInOnePass) {
    TVariableCollection list(nullptr);
    // B is expanded after A's pass is over, so the A that C brings in stays.
    Fill(list, {{"A", "1"}, {"B", "$C$"}, {"C", "$A$"}, {"D", "$c$-$b$"}});
    // The values are rewritten item by item, and later passes see the new values. For D, B's pass
    // turns $b$ into B's new "$A$", then C's pass turns $c$ into "1", which gives "1-$A$".
    ExpandVariableValues(list);
    EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                  {"A", "1"}, {"B", "$A$"}, {"C", "1"}, {"D", "1-$A$"}}));
}

// A destination is trimmed of spaces and tabs, has backslashes turned into slashes and ends in one
// slash; an empty one becomes "/". A source is trimmed and expanded but keeps its backslashes. A
// slash already at the end of a value is not merged, so "/Desktop/" plus "\Omnar" gives a double
// slash.
TEST(Variables, FileEntriesGetAFolderWithTrailingDelimiterAndAnExpandedSource) {
    TVariableCollection list(nullptr);
    Fill(list, {{"EXEDIR", "/opt/omnar/tresk"},
                {"DESKTOP", "/home/u/Desktop/"},
                {"HOST", "updates.example"}});
    struct Case {
        const char* destination;
        const char* source;
        const char* expandedDestination;
        const char* expandedSource;
    } cases[] = {
        {"$EXEDIR$\\bin", " http://$host$/files ", "/opt/omnar/tresk/bin/",
         "http://updates.example/files"},
        {"  $DESKTOP$\\Omnar\t", "", "/home/u/Desktop//Omnar/", ""},
        {"", "http://$NOPE$/x", "/", "http://$NOPE$/x"},
        {"$EXEDIR$/", "ftp://x\\y", "/opt/omnar/tresk/", "ftp://x\\y"},
    };
    for (const auto& c : cases) {
        TFileCollection files;
        TFileItem& entry = files.Add();
        entry.SetDestinationDir(c.destination);
        entry.SetSourceURL(c.source);
        ExpandFileItem(list, entry);
        EXPECT_EQ(entry.DestinationDir(), c.expandedDestination) << c.destination;
        EXPECT_EQ(entry.SourceURL(), c.expandedSource) << c.source;
        ExpandFileItem(list, entry);  // the processing phase expands again: no change
        EXPECT_EQ(entry.DestinationDir(), c.expandedDestination) << c.destination;
    }
}

// Redirects the environment that AddSystemVariables reads and puts back every variable it changed
// after each test.
class SystemVariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(programDir);
        // The program file sits in programDir, so EXEDIR is expected as that folder without its
        // trailing slash, and OMNARROOT as the folder above it.
        platform::SetProgramPathOverride(programDir + "tresk");
        // The registry is read from HKLM.reg in the temporary folder. DATADIR is expected to be
        // the folder above the registered data map value, which ends in /database.
        Set("TRESK_REGISTRY_DIR", dir.path());
        Set("HOME", "/home/tester");
        // With both XDG variables unset, the per-user folders are derived from HOME, for example
        // HOME/.local/share/applications/.
        Set("XDG_CONFIG_HOME", std::nullopt);
        Set("XDG_DATA_HOME", std::nullopt);
        test::OdbcSandbox::Instance().WriteDataSources("");
        test::WriteFileBytes(dir.file("HKLM.reg"),
                             "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]\r\n"
                             "\"_OmnarDataMap\"=\"/srv/omnar/data/database\"\r\n");
    }
    // Restores each variable that Set touched to the value it had before the test, or unsets it if
    // it had none.
    void TearDown() override {
        platform::SetProgramPathOverride("");
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first change to a name records the old value, so a name set twice is still
        // restored to what it was before the test.
        if (!saved.count(name)) {
            const char* old = getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    test::TempDir dir;
    // This works only because dir is declared above programDir: members are initialised in
    // declaration order.
    std::string programDir = dir.path() + "Omnar/Tresk/";
    std::map<std::string, std::optional<std::string>> saved;
};

// Expects exactly eleven built-in variables, in this order, all appended after the list's existing
// items.
TEST_F(SystemVariablesTest, BuiltInFoldersAreAddedInOrder) {
    TVariableCollection list(nullptr);
    AddSystemVariables(list);
    const std::string root = dir.path() + "Omnar";
    EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                  {"OMNARROOT", root},
                                  {"DATADIR", "/srv/omnar/data"},
                                  {"EXEDIR", root + "/Tresk"},
                                  {"DESKTOP", "/home/tester/Desktop/"},
                                  {"DESKTOPALL", "/usr/share/applications/"},
                                  {"PROGRAMFILES", "/opt/"},
                                  {"STARTMENU", "/home/tester/.local/share/applications/"},
                                  {"STARTMENUALL", "/home/tester/.local/share/applications/"},
                                  {"STARTUP", "/home/tester/.config/autostart/"},
                                  {"STARTUPALL", "/etc/xdg/autostart/"},
                                  {"SYSTEMDIR", "/usr/lib/"},
                              }));
}

// Two own variables plus eleven built-in ones, less EXEDIR which already exists as "ExeDir", gives
// a count of 12. DATA refers to OMNARROOT, which comes after it in the list, and still expands. It
// keeps its backslash until ExpandFileItem turns it into a slash and adds the trailing one.
TEST_F(SystemVariablesTest, TheServiceVariablesWinAndMayUseTheBuiltInOnes) {
    TVariableCollection list(nullptr);
    Fill(list, {{"ExeDir", "/elsewhere"}, {"Data", "$OMNARROOT$\\data"}});
    AddSystemVariables(list);
    ExpandVariableValues(list);
    EXPECT_EQ(list.Count(), 12);
    EXPECT_EQ(list.FindByName("EXEDIR")->VarValue(), "/elsewhere");
    EXPECT_EQ(list.FindByName("DATA")->VarValue(), dir.path() + "Omnar\\data");
    TFileCollection files;
    TFileItem& entry = files.Add();
    entry.SetDestinationDir("$data$\\sub");
    ExpandFileItem(list, entry);
    EXPECT_EQ(entry.DestinationDir(), dir.path() + "Omnar/data/sub/");
}

}  // namespace
}  // namespace tresk
