// The file store of tresk-service through libcurl: whole files, HEAD, single ranges, and
// every way of asking for something outside a release's files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/service/SoapEnvelope.h"
#include "store/Release.h"
#include "store/StorePaths.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

using test::Http;
using test::HttpOptions;

// Publishes one release of three files into a fresh store and writes the licence list beside it.
// files_ is release 1's stored files folder with a trailing slash, so tests append relative paths
// to it.
class FileStore : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteTree(source_.path(), {{"program/bin/app.exe", "0123456789"},
                                         {"data/met spatie/lees mij.txt", "hallo"},
                                         {"database/patch.sql", "[info]\r\naantal=0\r\n"}});
        ASSERT_EQ(test::Publish(source_.path(), store_.path()).exitCode, 0);
        // This licence line doubles as a marker: the refusal checks assert that no 404 body
        // contains ZRT-1.
        test::WriteFileBytes(store_.file("licences.txt"), "ZRT-1 ZRT\n");
        files_ = store_.file("releases/1/files/");
    }

    test::TempDir source_;
    test::TempDir store_;
    std::string files_;
};

TEST_F(FileStore, ServesWholeFilesHeadsAndSingleRanges) {
    test::ServiceProcess service(store_.path());
    // Files are addressed as /files/<release index>/<area folder>/<path within the release>.
    const std::string app = service.Url() + "/files/1/program/bin/app.exe";

    const test::HttpResult whole = Http(app);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "0123456789");
    // Percent-encoded spaces in folder and file names are decoded to the stored names.
    EXPECT_EQ(Http(service.Url() + "/files/1/data/met%20spatie/lees%20mij.txt").body, "hallo");
    // The script is served under its stored name with the release prefix, 1-patch.sql, not under
    // the patch.sql it had in the source tree.
    EXPECT_EQ(Http(service.Url() + "/files/1/database/1-patch.sql").body, "[info]\r\naantal=0\r\n");

    test::HttpResult head = Http(app, test::Head());
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.headers["content-length"], "10");
    EXPECT_EQ(head.headers["accept-ranges"], "bytes");
    // Last-Modified must take the fixed HTTP date form, for example "Sun, 06 Nov 1994 08:49:37
    // GMT".
    EXPECT_THAT(head.headers["last-modified"],
                ::testing::MatchesRegex("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
                                        "[0-9]{2}:[0-9]{2}:[0-9]{2} GMT"));
    const std::string etag = head.headers["etag"];
    // The ETag is a quoted string of hex digits and dashes. It must be the same on GET as on HEAD,
    // and a matching If-None-Match gets 304.
    EXPECT_THAT(etag, ::testing::MatchesRegex("\"[0-9a-f-]+\""));
    EXPECT_EQ(Http(app).headers["etag"], etag);
    EXPECT_EQ(Http(app, test::WithHeaders({"If-None-Match: " + etag})).status, 304);

    struct Case {
        std::string range;
        long status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<Case> cases = {
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=8-100", 206, "89", "bytes 8-9/10"},
        {"bytes=-50", 206, "0123456789", "bytes 0-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
        {"bytes=-0", 416, "", "bytes */10"},
        {"bytes=0-1,4-5", 200, "0123456789", ""},  // several ranges: the whole file
        {"bytes=5-2", 200, "0123456789", ""},
        {"items=0-1", 200, "0123456789", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        test::HttpResult part = Http(app, test::WithHeaders({"Range: " + c.range}));
        EXPECT_EQ(part.status, c.status);
        EXPECT_EQ(part.body, c.body);
        // headers[] yields an empty string for a header that was not sent, which is what the 200
        // cases expect.
        EXPECT_EQ(part.headers["content-range"], c.contentRange);
    }
    // A range of a file that changed since would splice two versions.
    EXPECT_EQ(Http(app, test::WithHeaders({"Range: bytes=2-4", "If-Range: \"other\""})).status,
              200);
    // Only an If-Range equal to the current ETag lets the range through.
    EXPECT_EQ(Http(app, test::WithHeaders({"Range: bytes=2-4", "If-Range: " + etag})).status, 206);
}

TEST_F(FileStore, NothingOutsideAReleasesFilesIsServed) {
    // A stored file may be a link that stays in the store (a site that shares copies
    // between releases); links out of it are not followed, and files the record does not
    // list are not served.
    test::WriteFileBytes(store_.file("shared-app.exe"), "0123456789");
    // app.exe becomes a relative link from files/program/bin: up five levels to store_, then down
    // to shared-app.exe. It stays inside the store and is a listed file, so it is served.
    std::filesystem::remove(files_ + "program/bin/app.exe");
    std::filesystem::create_symlink("../../../../../shared-app.exe",
                                    files_ + "program/bin/app.exe");
    // None of inside, outside, etc or up is in the release record, and each points somewhere by an
    // absolute path. All four must answer 404.
    std::filesystem::create_symlink(files_ + "program/bin/app.exe", files_ + "program/inside");
    std::filesystem::create_symlink(store_.file("licences.txt"), files_ + "program/outside");
    std::filesystem::create_symlink("/etc", files_ + "program/etc");
    std::filesystem::create_symlink(store_.file("releases/1"), files_ + "program/up");
    test::ServiceProcess service(store_.path());
    const std::string url = service.Url();
    EXPECT_EQ(Http(url + "/files/1/program/bin/app.exe").body, "0123456789");

    // Sent with PathAsIs so that dot segments and double slashes reach the service as written.
    // Encoded dots and slashes in either case, a release number with a leading zero, bare release
    // and folder paths, a dotted folder under /files, and store files outside /files must all give
    // 404.
    for (const std::string path : {"/files/1/../release.tsv",
                                   "/files/1/%2e%2e/release.tsv",
                                   "/files/1/%2E%2E%2Frelease.tsv",
                                   "/files/1/program/..%2f..%2frelease.tsv",
                                   "/files/../licences.txt",
                                   "/files/%2e%2e/%2e%2e/licences.txt",
                                   "/files/1/program/bin/%2e%2e%2f%2e%2e%2f%2e%2e%2f"
                                   "%2e%2e%2flicences.txt",
                                   "/files//etc/passwd",
                                   "/files/%2fetc%2fpasswd",
                                   "/files/1/program/inside",
                                   "/files/1/program/outside",
                                   "/files/1/program/etc/passwd",
                                   "/files/1/program/up/release.tsv",
                                   "/files/01/program/bin/app.exe",
                                   "/files/1",
                                   "/files/1/",
                                   "/files/1/program",
                                   "/files/.publish-2/x",
                                   "/licences.txt",
                                   "/contacts.sqlite",
                                   "/reports/"}) {
        SCOPED_TRACE(path);
        const test::HttpResult result = Http(url + path, test::PathAsIs());
        EXPECT_EQ(result.status, 404);
        // Neither the licence list nor the start of /etc/passwd, "root:", may appear in a refusal.
        EXPECT_EQ(result.body.find("ZRT-1"), std::string::npos);
        EXPECT_EQ(result.body.find("root:"), std::string::npos);
    }
    // Files accept only reading methods; a POST gets 405.
    EXPECT_EQ(Http(url + "/files/1/program/bin/app.exe", test::Post("x")).status, 405);
}

// Releases that are no release to serve: made by hand with a link out of the store, not
// yet active, or a folder without its record.
// What a signed release's statement and succession say can be fetched beside its files;
// an unsigned release has neither.
TEST_F(FileStore, ASignedReleasesStatementAndSuccessionAreServedBesideItsFiles) {
    test::TempDir first, next;
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH, {"keygen", first.path()}).exitCode, 0);
    // The second key pair is made as the successor of the first, so a release signed with it also
    // carries successor.sig.
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH,
                               {"keygen", next.path(), "--successor-of", first.file("release.key")})
                  .exitCode,
              0);
    // These become releases 2 and 3, after the fixture's unsigned release 1. Each app.exe holds
    // its key folder's path, so the two releases differ in content.
    for (const test::TempDir* keys : {&first, &next}) {
        test::TempDir source;
        test::WriteTree(source.path(), {{"program/bin/app.exe", keys->path()}});
        const test::ProgramRun run =
            test::Publish(source.path(), store_.path(),
                          {"--activate", "20000101", "--key", keys->file("release.key")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    test::ServiceProcess service(store_.path());
    // Release 2, signed with the first key, has a statement and no succession. Release 3, signed
    // with the successor key, has both. release.tsv is not served beside the files.
    const struct {
        const char* path;
        const char* stored;  // nullptr: not found
    } cases[] = {
        {"/files/1/release.sig", nullptr},
        {"/files/2/release.sig", "releases/2/release.sig"},
        {"/files/2/successor.sig", nullptr},
        {"/files/3/release.sig", "releases/3/release.sig"},
        {"/files/3/successor.sig", "releases/3/successor.sig"},
        {"/files/3/release.tsv", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const test::HttpResult result = Http(service.Url() + c.path);
        if (!c.stored) {
            EXPECT_EQ(result.status, 404);
            continue;
        }
        EXPECT_EQ(result.status, 200);
        // The served bytes must equal the stored file exactly.
        EXPECT_EQ(result.body, test::ReadFileBytes(store_.file(c.stored)));
    }
}

TEST_F(FileStore, OnlyFilesOfActiveCompleteReleasesAreServed) {
    const store::TStorePaths paths(store_.path());
    // Writes only a release record for index, with one Program-area Change entry at path, without
    // publishing. The files folder can then be arranged by hand.
    auto writeRecord = [&](int32_t index, const std::string& path) {
        store::TRelease release;
        release.index = index;
        release.activate = "20000101";
        release.published = "20000101000000";
        release.entries.push_back(
            {store::TEntryKind::Change, store::TArea::Program, path, 6, 0, "", {}});
        std::filesystem::create_directories(paths.Release(index));
        test::WriteFileBytes(paths.ReleaseRecord(index), store::WriteReleaseRecord(release));
    };
    test::TempDir outside;
    test::WriteTree(outside.path(), {{"program/app.exe", "geheim"}});
    writeRecord(2, "app.exe");
    // Release 2's files folder is a link to a folder outside the store. That folder does hold
    // program/app.exe, and it must still not be served.
    std::filesystem::create_symlink(outside.path(), paths.ReleaseFiles(2));
    writeRecord(3, "passwd");
    std::filesystem::create_directories(paths.ReleaseFiles(3));
    // In release 3, files/program links to /etc, so the listed path passwd would resolve to
    // /etc/passwd.
    std::filesystem::create_symlink("/etc", paths.ReleaseFiles(3) + "/program");
    test::TempDir later;
    test::WriteTree(later.path(), {{"program/later.exe", "later"}});
    // With records 1 to 3 in place this publish becomes release 4, and its activation day has not
    // yet come.
    ASSERT_EQ(test::Publish(later.path(), store_.path(), {"--activate", "20991231"}).exitCode, 0);
    // Release 5 has files but no record.
    std::filesystem::create_directories(paths.Release(5) + "/files/program");
    test::WriteFileBytes(paths.Release(5) + "/files/program/app.exe", "vijf");
    // An extra file in release 1's folder that its record does not list.
    test::WriteFileBytes(files_ + "program/unlisted.txt", "x");

    test::ServiceProcess service(store_.path());
    EXPECT_EQ(Http(service.Url() + "/files/1/program/bin/app.exe").status, 200);
    for (const std::string path :
         {"/files/2/program/app.exe", "/files/3/program/passwd", "/files/4/program/later.exe",
          "/files/5/program/app.exe", "/files/1/program/unlisted.txt"}) {
        SCOPED_TRACE(path);
        const test::HttpResult result = Http(service.Url() + path);
        EXPECT_EQ(result.status, 404);
        // Every refusal carries one fixed body, "Not found.\n", whatever the reason.
        EXPECT_EQ(result.body, "Not found.\n");
    }
    // The folder without a record does not stop the releases from being answered.
    const test::HttpResult answer = Http(
        service.SoapUrl(), test::Post(BuildSoapRequest("getAppEx", {{"aLicentie", "", "ZRT-1"},
                                                                    {"aPrefix", "", "ZRT"},
                                                                    {"aVersieIndex", "", "0"}})));
    // The request is built with BuildSoapRequest and posted raw, so the check covers the service's
    // HTTP reply itself; release 1's app.exe must be in it.
    EXPECT_EQ(answer.status, 200);
    EXPECT_THAT(answer.body, ::testing::HasSubstr("app.exe"));
    // The service logs release 5's folder as passed over, citing its release record.
    EXPECT_THAT(service.Log(),
                ::testing::HasSubstr("passed over " + paths.Release(5) + ": The release record"));
}

}  // namespace
}  // namespace tresk
