// tresk-service under concurrent use: releases published while installations ask never
// show half a release, and 200 installations at once all get whole answers and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "ServiceTestSupport.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/u_TreskInterface.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

// Collects every file item of every package of the first application only, package by package and
// in file order within each; a set with no application gives an empty vector. The pointers point
// into set, so they are valid only while that set lives and is not changed.
std::vector<const TFileItem*> Files(const TUpdateDefinities& set) {
    std::vector<const TFileItem*> files;
    if (set.Applicaties().Count() == 0) return files;
    const TApplicationItem& application = set.Applicaties().Items(0);
    for (int p = 0; p < application.Packages().Count(); ++p) {
        const TFileCollection& bestanden = application.Packages().Items(p).Bestanden();
        for (int f = 0; f < bestanden.Count(); ++f) files.push_back(&bestanden.Items(f));
    }
    return files;
}

// Each test gets its own program folder and an empty store folder of its own, which the publish
// tool writes into and the service reads from.
class ServiceLoad : public ::testing::Test {
protected:
    test::ScopedProgramFolder program_;
    test::TempDir store_;
};

TEST_F(ServiceLoad, ReleasesPublishedWhileInstallationsAskAreSeenWholeOrNotAtAll) {
    constexpr int kRounds = 12;
    // Round n publishes a marker holding n, one new data file fn.txt and a script whose text is n,
    // so release k should list one marker, k data files and k scripts. Activation on a date long
    // past makes each release due at once.
    auto publish = [&](int round) {
        test::TempDir source;
        test::WriteTree(source.path(), {{"program/marker.txt", std::to_string(round)},
                                        {"data/f" + std::to_string(round) + ".txt", "f"},
                                        {"database/p.sql", std::to_string(round)}});
        return test::Publish(source.path(), store_.path(), {"--activate", "20000101"}).exitCode;
    };
    // Release 1 exists before the service starts, so the readers' first answers already have an
    // application at Items(0).
    ASSERT_EQ(publish(1), 0);
    test::ServiceProcess service(store_.path());
    std::atomic<bool> done{false};
    std::atomic<int> answers{0}, problems{0};
    // Each reader has its own client and keeps asking for everything from index 0 until done is
    // set. Any exception, including a missing application, is recorded as a failure and a problem,
    // and the loop goes on.
    auto reader = [&] {
        auto client = GetITreskWebservice(service.SoapUrl());
        while (!done) try {
                TUpdateDefinities set;
                set.LoadFromXML(client->getAppEx("ZRT-1", "ZRT", 0));
                const int32_t k = set.Applicaties().Items(0).VersionIndex();
                // Release k: the marker of k, the files f1..fk, the scripts 1..k.
                int markers = 0, datafiles = 0, scripts = 0;
                for (const TFileItem* item : Files(set)) {
                    // The marker counts only when it belongs to release k and its download also
                    // holds k, so an answer that names release k but serves another release's file
                    // is a problem.
                    if (item->Filename() == "marker.txt") {
                        markers +=
                            item->VersieIndex() == k &&
                            test::Http(item->SourceURL() + "/marker.txt").body == std::to_string(k);
                    } else if (item->Filename()[0] == 'f') {
                        datafiles +=
                            item->Filename() == "f" + std::to_string(item->VersieIndex()) + ".txt";
                    } else {
                        scripts +=
                            item->Filename() == std::to_string(item->VersieIndex()) + "-p.sql";
                    }
                }
                // For k = 4 a whole answer has exactly one marker, four data files and four
                // scripts; any other count means parts of two releases were mixed.
                if (markers != 1 || datafiles != k || scripts != k) ++problems;
                ++answers;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++problems;
            }
    };
    // Both readers run while this thread publishes rounds 2 to kRounds, so answers are made while
    // releases are being written.
    std::thread first(reader), second(reader);
    for (int round = 2; round <= kRounds; ++round) EXPECT_EQ(publish(round), 0);
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(problems, 0);
    // More answers than rounds shows the readers really overlapped the publishing instead of
    // finishing before it.
    EXPECT_GT(answers, kRounds);
    TUpdateDefinities last;
    // After the last round a fresh client must see release kRounds.
    last.LoadFromXML(GetITreskWebservice(service.SoapUrl())->getAppEx("ZRT-1", "ZRT", 0));
    EXPECT_EQ(last.Applicaties().Items(0).VersionIndex(), kRounds);
}

// The service lists the releases again only when their folder changed; a store untouched
// for long (its folder's time set back an hour) still shows the next release at once.
TEST_F(ServiceLoad, AReleasePublishedIntoALongUntouchedStoreIsSeenAtOnce) {
    auto publish = [&](int round) {
        test::TempDir source;
        test::WriteTree(source.path(), {{"program/marker.txt", std::to_string(round)}});
        return test::Publish(source.path(), store_.path(), {"--activate", "20000101"}).exitCode;
    };
    auto newest = [](const test::ServiceProcess& service) {
        TUpdateDefinities set;
        set.LoadFromXML(GetITreskWebservice(service.SoapUrl())->getAppEx("ZRT-1", "ZRT", 0));
        return set.Applicaties().Items(0).VersionIndex();
    };
    ASSERT_EQ(publish(1), 0);
    // Both the access and the modification time of the releases folder are set one hour back
    // before the service starts.
    const timespec anHourAgo{time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, store_.file("releases").c_str(), times, 0), 0);
    test::ServiceProcess service(store_.path());
    // Asked twice so that the second answer comes from the listing the service kept after the
    // first.
    EXPECT_EQ(newest(service), 1);
    EXPECT_EQ(newest(service), 1);
    ASSERT_EQ(publish(2), 0);
    // Publishing release 2 changes the folder, and the very next call must already offer it.
    EXPECT_EQ(newest(service), 2);
}

TEST_F(ServiceLoad, TwoHundredInstallationsAtOnceGetWholeAnswersAndFiles) {
    constexpr int kClients = 200;
    std::map<std::string, std::string> tree;
    // Fifty program files of 100 to 149 bytes plus one large data file make the 51 files checked
    // below.
    for (int i = 0; i < 50; ++i)
        tree["program/mod" + std::to_string(i) + ".dll"] = std::string(100 + i, 'm');
    std::string big(256 * 1024, '\0');
    // 256 KiB of a repeating 23-letter pattern, so a cut or shifted download would not equal big.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    tree["data/groot.bin"] = big;
    test::TempDir source;
    test::WriteTree(source.path(), tree);
    ASSERT_EQ(test::Publish(source.path(), store_.path(), {"--activate", "20000101"}).exitCode, 0);
    test::ServiceProcess service(store_.path());

    // Every thread makes its client first and then waits here, so all 200 calls reach the service
    // together.
    std::barrier start(kClients);
    std::atomic<int> whole{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // c is copied so each thread asks with its own licence ZRT-c; the rest is shared by
        // reference, only read apart from the atomic counter.
        clients.emplace_back([&, c] {
            auto client = GetITreskWebservice(service.SoapUrl());
            start.arrive_and_wait();
            try {
                TUpdateDefinities set;
                set.LoadFromXML(client->getAppEx("ZRT-" + std::to_string(c), "ZRT", 0));
                const std::vector<const TFileItem*> files = Files(set);
                const TFileItem* groot = nullptr;
                for (const TFileItem* item : files) {
                    if (item->Filename() == "groot.bin") groot = item;
                }
                // A short file list, a missing groot.bin or any exception ends the thread without
                // counting it, so the final check falls short of kClients.
                if (files.size() != 51 || !groot) return;
                const test::HttpResult download = test::Http(groot->SourceURL() + "/groot.bin");
                // Counted only with status 200, the exact bytes, and a listed size equal to the
                // 262144 bytes published.
                if (download.status == 200 && download.body == big &&
                    groot->Filesize() == static_cast<int32_t>(big.size())) {
                    ++whole;
                }
            } catch (const std::exception&) {
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(whole, kClients);
    // After the load the service must still stop with exit status 0.
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
}  // namespace tresk
