// What tresk-service status says of an installation: never an index it may have left.
#include <gtest/gtest.h>

#include "StatusCommand.h"
#include "store/ContactLog.h"
#include "store/Sqlite.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

// Each line shows what was asked, what was offered and the newest release. {0,3,3} shows "0..3"
// and "offered". {0,2,3} was offered only up to 2, so it stays "no". Without an offer the asked
// index stands alone, and with none asked it is "-". With no newest release, 5 counts as up to
// date.
TEST(FleetStatus, AnInstallationOfferedMoreIsShownBetweenWhereItAskedAndWhatItGot) {
    struct Case {
        std::optional<int32_t> asked, offered, newest;
        std::string index, upToDate;
    };
    const std::optional<int32_t> none;
    // The answer that offered 0..2 stopped early: the installation gets the rest next time.
    // With nothing active, nothing is behind.
    const Case cases[] = {
        {none, none, 3, "-", "no"},   {3, none, 3, "3", "yes"}, {2, none, 3, "2", "no"},
        {0, 3, 3, "0..3", "offered"}, {0, 2, 3, "0..2", "no"},  {3, 3, 3, "3", "yes"},
        {5, none, none, "5", "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        store::TLicenceContact contact;
        contact.reportedIndex = c.asked;
        contact.offeredIndex = c.offered;
        const service::TFleetLine line = service::FleetLine(contact, c.newest);
        EXPECT_EQ(line.index, c.index);
        EXPECT_EQ(line.upToDate, c.upToDate);
    }
}

// The table has no column for the offered index, so the old row reads with offeredIndex empty and
// version_index as reportedIndex. Later calls through TContactLog are added after it.
TEST(FleetStatus, TheCallsOfAnOlderServiceAreReadAndKeptOn) {
    test::TempDir store;
    const std::string file = store.file("contacts.sqlite");
    {
        store::TSqliteDatabase old(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        old.Execute(
            "CREATE TABLE contacts (id INTEGER PRIMARY KEY, licence TEXT NOT NULL,"
            " prefix TEXT NOT NULL, operation TEXT NOT NULL, time TEXT NOT NULL,"
            " remote TEXT NOT NULL, version_index INTEGER, message TEXT NOT NULL DEFAULT '');"
            "INSERT INTO contacts (licence, prefix, operation, time, remote, version_index)"
            " VALUES ('A-1', 'ZRT', 'getAppEx', '2030-01-01T00:00:00Z', 'x', 4)");
    }
    std::vector<store::TLicenceContact> read = store::ReadContacts(file);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].reportedIndex, 4);
    EXPECT_EQ(read[0].offeredIndex, std::nullopt);

    store::TContactLog log(file, std::chrono::hours(24 * 36500));
    // The fifth field returns as reportedIndex and the seventh as offeredIndex, as the checks
    // below show.
    log.Record({"B-1", "ZRT", "getAppEx", "y", 1, "", 6, std::nullopt});
    log.Record({"B-1", "ZRT", "log", "y", std::nullopt, "klaar", std::nullopt, std::nullopt});
    // The records are read back only after Flush.
    log.Flush();
    read = store::ReadContacts(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].licence, "B-1");
    EXPECT_EQ(read[1].reportedIndex, 1);
    EXPECT_EQ(read[1].offeredIndex, 6);
}

}  // namespace
}  // namespace tresk
