// What getAppEx answers over several releases, read back by the updater's own reader:
// one entry per installed path from the newest release that changed it, deletions
// winning, every script kept under a name of its own, files fetched by their links.
#include <gtest/gtest.h>

#include <map>

#include "ServiceTestSupport.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/u_TreskInterface.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

// Pairs an entry with the Omschrijving of the package holding it; item points into the
// TUpdateDefinities that Entries read, so it is valid only while that set lives.
struct Seen {
    std::string package;
    const TFileItem* item;
};

// Every entry of the first application by Filename; fails on a name used twice.
std::map<std::string, Seen> Entries(const TUpdateDefinities& set) {
    // Keyed by Filename alone, not by destination, so two entries with one name in different
    // folders count as a clash here.
    std::map<std::string, Seen> entries;
    // An answer without any application gives an empty map instead of reaching for Items(0).
    if (set.Applicaties().Count() == 0) return entries;
    const TApplicationItem& application = set.Applicaties().Items(0);
    for (int p = 0; p < application.Packages().Count(); ++p) {
        const TPackageItem& package = application.Packages().Items(p);
        for (int f = 0; f < package.Bestanden().Count(); ++f) {
            const TFileItem& item = package.Bestanden().Items(f);
            // emplace keeps the first entry and reports false for a repeat, so a second entry of
            // one name is logged as a failure and left out of the map.
            EXPECT_TRUE(
                entries.emplace(item.Filename(), Seen{package.Omschrijving(), &item}).second)
                << "two entries named " << item.Filename();
        }
    }
    return entries;
}

// Downloads an entry from its SourceURL joined to its Filename. Spaces are the only characters
// escaped, so "lees mij.txt" is asked for as "lees%20mij.txt". A status other than 200 is logged
// as a failure, and the body is still returned.
std::string Fetch(const TFileItem& item) {
    std::string name = item.Filename();
    // Searching again from the start after each replacement ends, because "%20" holds no space.
    for (size_t at = name.find(' '); at != std::string::npos; at = name.find(' ')) {
        name.replace(at, 1, "%20");
    }
    const test::HttpResult result = test::Http(item.SourceURL() + "/" + name);
    EXPECT_EQ(result.status, 200) << item.SourceURL() << "/" << name;
    return result.body;
}

// Every release is published from a source folder of its own into one store, so release numbers
// follow the order of the PublishRelease calls.
class CumulativeSet : public ::testing::Test {
protected:
    // Release n: the installation as of n in its own source folder.
    void PublishRelease(const std::map<std::string, std::string>& files,
                        const std::string& manifest = "") {
        // The folder stays in sources_ until the test ends. sources_.size() after the push is this
        // release's number: the third call publishes "Release 3".
        sources_.push_back(std::make_unique<test::TempDir>());
        std::map<std::string, std::string> tree = files;
        // The manifest is added only when one is given. Its register, delete and
        // pre-exec,temporary lines are the source of the flags checked later.
        if (!manifest.empty()) tree["manifest.txt"] = manifest;
        test::WriteTree(sources_.back()->path(), tree);
        const test::ProgramRun run = test::Publish(sources_.back()->path(), store_.path(),
                                                   {"--activate", "20200101", "--description",
                                                    "Release " + std::to_string(sources_.size())});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Sends getAppEx for licence ZRT-1 and prefix ZRT from the given installed index, and loads
    // the XML reply with the updater's own LoadFromXML into a fresh set.
    std::unique_ptr<TUpdateDefinities> Answer(test::ServiceProcess& service, int32_t index) {
        auto set = std::make_unique<TUpdateDefinities>();
        set->LoadFromXML(GetITreskWebservice(service.SoapUrl())->getAppEx("ZRT-1", "ZRT", index));
        return set;
    }

    test::ScopedProgramFolder program_;
    test::TempDir store_;
    std::vector<std::unique_ptr<test::TempDir>> sources_;
};

TEST_F(CumulativeSet, CollapsesChangesKeepsEveryScriptAndLetsDeletionsWin) {
    // app3 differs from app1 both in content and in length, so the size and CRC checks tell the
    // two versions apart.
    const std::string app1 = "app versie 1", app3 = "app versie 3 is langer";
    PublishRelease({{"program/app.exe", app1},
                    {"program/lib/tool.dll", "tool"},
                    {"data/oud.txt", "wordt verwijderd"},
                    {"data/lees mij.txt", "lees"},
                    {"database/patch.sql", "[info]\r\naantal=1\r\n"}},
                   "register program/lib/tool.dll\n");
    // Against release 1, release 2 changes only patch.sql and deletes oud.txt through its
    // manifest; every other file is identical.
    PublishRelease({{"program/app.exe", app1},  // unchanged: no entry
                    {"program/lib/tool.dll", "tool"},
                    {"data/lees mij.txt", "lees"},
                    {"database/patch.sql", "[info]\r\naantal=2\r\n"}},
                   "delete data/oud.txt\n");
    // Release 3 changes app.exe and patch.sql, and adds setup.exe and a second script, extra.sql.
    PublishRelease({{"program/app.exe", app3},
                    {"program/lib/tool.dll", "tool"},
                    {"program/nieuw/setup.exe", "setup"},
                    {"data/lees mij.txt", "lees"},
                    {"database/patch.sql", "[info]\r\naantal=3\r\n"},
                    {"database/extra.sql", "[info]\r\naantal=4\r\n"}},
                   "pre-exec,temporary program/nieuw/setup.exe\n");
    test::ServiceProcess service(store_.path());

    struct Expected {
        int32_t versieIndex;
        std::string package;
        std::string destination;
        TFileFlags flags;
        std::string content;  // empty: a deletion, nothing to fetch
    };
    using F = TFileFlag;
    const std::map<std::string, Expected> app3Entry = {
        {"app.exe", {3, "Programmabestanden", "$EXEDIR$/", {F::ffOverwrite}, app3}}};
    // Keyed by the index the installation reports. From 0, tool.dll and lees mij.txt keep versie 1
    // because nothing later changed them. oud.txt shows only as its release-2 deletion, and every
    // release's script stays as its own n-name.sql with an empty destination. From 1 the release-1
    // entries drop out, and from 2 only release 3's changes are left.
    const std::map<int32_t, std::map<std::string, Expected>> cases = {
        {0,
         {{"app.exe", {3, "Programmabestanden", "$EXEDIR$/", {F::ffOverwrite}, app3}},
          {"tool.dll", {1, "Programmabestanden", "$EXEDIR$/lib/", {F::ffRegisterAX}, "tool"}},
          {"setup.exe",
           {3, "Programmabestanden", "$EXEDIR$/nieuw/", {F::ffPreExec, F::ffTemporary}, "setup"}},
          {"oud.txt", {2, "Gegevensbestanden", "$DATADIR$/", {F::ffDelete}, ""}},
          {"lees mij.txt", {1, "Gegevensbestanden", "$DATADIR$/", {}, "lees"}},
          {"1-patch.sql", {1, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=1\r\n"}},
          {"2-patch.sql", {2, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=2\r\n"}},
          {"3-extra.sql", {3, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=4\r\n"}},
          {"3-patch.sql", {3, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=3\r\n"}}}},
        {1,
         {{"app.exe", {3, "Programmabestanden", "$EXEDIR$/", {F::ffOverwrite}, app3}},
          {"setup.exe",
           {3, "Programmabestanden", "$EXEDIR$/nieuw/", {F::ffPreExec, F::ffTemporary}, "setup"}},
          {"oud.txt", {2, "Gegevensbestanden", "$DATADIR$/", {F::ffDelete}, ""}},
          {"2-patch.sql", {2, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=2\r\n"}},
          {"3-extra.sql", {3, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=4\r\n"}},
          {"3-patch.sql", {3, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=3\r\n"}}}},
        {2,
         {{"app.exe", {3, "Programmabestanden", "$EXEDIR$/", {F::ffOverwrite}, app3}},
          {"setup.exe",
           {3, "Programmabestanden", "$EXEDIR$/nieuw/", {F::ffPreExec, F::ffTemporary}, "setup"}},
          {"3-extra.sql", {3, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=4\r\n"}},
          {"3-patch.sql", {3, "Databasewijzigingen", "", {F::ffSQL}, "[info]\r\naantal=3\r\n"}}}},
    };
    for (const auto& [index, expected] : cases) {
        SCOPED_TRACE("installation at " + std::to_string(index));
        const auto set = Answer(service, index);
        EXPECT_TRUE(set->Enabled());
        ASSERT_EQ(set->Applicaties().Count(), 1);
        const TApplicationItem& application = set->Applicaties().Items(0);
        // Whatever index it starts from, the answer reports release 3, the newest, with that
        // release's activation and description.
        EXPECT_EQ(application.VersionIndex(), 3);
        EXPECT_EQ(application.ActivatieDatum(), "20200101");
        EXPECT_EQ(application.Omschrijving(), "Release 3");
        const auto entries = Entries(*set);
        ASSERT_EQ(entries.size(), expected.size());
        std::vector<std::string> scripts;
        for (const auto& [name, want] : expected) {
            SCOPED_TRACE(name);
            // ASSERT stops this case at a missing name, before entries.at would throw.
            ASSERT_EQ(entries.count(name), 1u);
            const TFileItem& item = *entries.at(name).item;
            EXPECT_EQ(entries.at(name).package, want.package);
            EXPECT_EQ(item.VersieIndex(), want.versieIndex);
            EXPECT_EQ(item.DestinationDir(), want.destination);
            EXPECT_EQ(item.Flags(), want.flags);
            // A deletion carries no link and a zero CRC, so the loop moves on without fetching.
            if (want.content.empty()) {
                EXPECT_EQ(item.SourceURL(), "");
                EXPECT_EQ(item.CRC(), 0);
                continue;
            }
            // The hash the updater checks is the hash of what the link delivers.
            const std::string fetched = Fetch(item);
            EXPECT_EQ(fetched, want.content);
            // The size and the CRC are checked against the downloaded bytes. The CRC comes from
            // ReadFileCRC on a written copy, which is how the updater reads a file.
            EXPECT_EQ(item.Filesize(), static_cast<int32_t>(fetched.size()));
            test::TempDir copy;
            test::WriteFileBytes(copy.file("copy"), fetched);
            EXPECT_EQ(item.CRC(), ReadFileCRC(copy.file("copy")));
            // A nonzero CRC keeps a delivered file apart from a deletion, which has CRC 0.
            EXPECT_NE(item.CRC(), 0);
        }
        // Scripts run in release order, and in name order within a release.
        const TPackageItem& last = application.Packages().Items(application.Packages().Count() - 1);
        for (int f = 0; f < last.Bestanden().Count(); ++f) {
            scripts.push_back(last.Bestanden().Items(f).Filename());
        }
        std::vector<std::string> sorted = scripts;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(scripts, sorted);
    }

    // At index 3 nothing is newer, so the answer is disabled and has no entries, yet it still
    // names index 3.
    const auto upToDate = Answer(service, 3);
    EXPECT_FALSE(upToDate->Enabled());
    EXPECT_TRUE(Entries(*upToDate).empty());
    EXPECT_EQ(upToDate->Applicaties().Items(0).VersionIndex(), 3);
}

// Release 2 activates on a day not yet reached. Release 3 is active, but it cannot be served past
// release 2. From 0 the answer stops at release 1, and from 1 nothing is enabled.
TEST_F(CumulativeSet, AReleaseIsServedFromItsDayOnAndOnlyAfterEveryReleaseBelowIt) {
    PublishRelease({{"program/a.exe", "1"}});
    // Published directly, not through PublishRelease, so that it can carry its own activation. The
    // push onto sources_ keeps the folder alive and the release numbers in step.
    sources_.push_back(std::make_unique<test::TempDir>());
    test::WriteTree(sources_.back()->path(), {{"program/a.exe", "2"}});
    ASSERT_EQ(
        test::Publish(sources_.back()->path(), store_.path(), {"--activate", "29991231"}).exitCode,
        0);
    PublishRelease({{"program/a.exe", "3"}});  // active, but above a release still waiting
    test::ServiceProcess service(store_.path());
    const auto set = Answer(service, 0);
    ASSERT_EQ(set->Applicaties().Count(), 1);
    EXPECT_EQ(set->Applicaties().Items(0).VersionIndex(), 1);
    EXPECT_FALSE(Answer(service, 1)->Enabled());
}

TEST_F(CumulativeSet, AnAnswerStopsBeforeAReleaseThatWouldBringASecondFileOfTheSameName) {
    PublishRelease({{"program/x/readme.txt", "programma"}});
    PublishRelease({{"program/x/readme.txt", "programma"}, {"program/y.exe", "y"}});
    PublishRelease({{"program/x/readme.txt", "programma"},
                    {"program/y.exe", "y"},
                    {"data/readme.txt", "gegevens"}});
    test::ServiceProcess service(store_.path());
    // From 0 the answer stops at 2: release 3 brings data/readme.txt, and both would be
    // downloaded to one folder under one name. The next session takes the rest.
    const auto first = Answer(service, 0);
    EXPECT_EQ(first->Applicaties().Items(0).VersionIndex(), 2);
    // The two entries are release 1's readme.txt and release 2's y.exe.
    EXPECT_EQ(Entries(*first).size(), 2u);
    const auto second = Answer(service, 2);
    EXPECT_EQ(second->Applicaties().Items(0).VersionIndex(), 3);
    const auto entries = Entries(*second);
    ASSERT_EQ(entries.size(), 1u);
    // The only entry from 2 is release 3's readme.txt, which goes to $DATADIR$/.
    EXPECT_EQ(entries.begin()->second.item->DestinationDir(), "$DATADIR$/");
}

}  // namespace
}  // namespace tresk
