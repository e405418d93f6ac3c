// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace tresk::test {

class TempDir {
public:
    TempDir();
    // Below another folder, e.g. on another file system (/dev/shm).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing "/".
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace tresk::test
