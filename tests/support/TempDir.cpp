/*
 * Creates uniquely named, owner-only temporary folders and removes them with their contents, plus
 * helpers that read and write whole files as raw bytes. Paths are handled as '/'-separated strings
 * and converted with platform::FsPath for the standard library.
 */
#include "support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/FsPath.h"

namespace tresk::test {

namespace {

std::string SystemTempFolder() {
    const std::u8string folder = std::filesystem::temp_directory_path().u8string();
    std::string text(folder.begin(), folder.end());
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

TempDir::TempDir() : TempDir(SystemTempFolder()) {}

TempDir::TempDir(const std::string& parent) {
    // Seeded once per thread, so parallel threads pick independent names.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Names are "tresk-test-" plus up to nine decimal digits.
        const std::string path = parent + "/tresk-test-" + std::to_string(random() % 1000000000);
        if (platform::MakeFolder(path, 0700)) {
            path_ = path + "/";
            return;
        }
        // Only a name collision retries, up to 100 times; any other failure stops the attempts and
        // throws.
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot make a temporary folder in " + parent);
}

TempDir::~TempDir() {
    std::error_code ignored;
    const std::filesystem::path path = platform::FsPath(path_);
    // Restores the owner's rights on the top folder so that a test which removed them does not
    // stop the removal; errors are ignored.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(platform::FsPath(path), std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string.
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(platform::FsPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace tresk::test
