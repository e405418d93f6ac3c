// Which copies the batch knows to be on the disk: those flushed in the background once the
// batch flush returns, those flushed together, never a missing one, and none once placed.
#include "platform/BatchSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tresk::platform {
namespace {

TEST(BatchSync, KnowsTheFlushedCopiesUntilTheyArePlaced) {
    test::TempDir dir;
    std::vector<std::string> later, together;
    for (int i = 0; i < 300; ++i) {  // more than one round of open files
        const std::string path = dir.file("copy" + std::to_string(i));
        test::WriteFileBytes(path, "inhoud");
        (i % 3 == 0 ? later : together).push_back(path);
    }
    const std::string missing = dir.file("weg");
    BatchSync sync;
    for (const std::string& path : later) sync.FlushLater(path);
    std::vector<std::string> all = together;
    all.push_back(missing);
    all.insert(all.end(), later.begin(), later.end());
    sync.FlushFiles(all);

    for (const std::string& path : later) EXPECT_TRUE(sync.Flushed(path)) << path;
    for (const std::string& path : together) EXPECT_TRUE(sync.Flushed(path)) << path;
    EXPECT_FALSE(sync.Flushed(missing));
    sync.Placed(later.front(), dir.path());
    EXPECT_FALSE(sync.Flushed(later.front()));
    EXPECT_TRUE(sync.Flushed(later.back()));
    sync.FlushFolders();
}

}  // namespace
}  // namespace tresk::platform
