// Zip archives for the extraction tests, written by Python's zipfile so that names,
// modes and link members can be anything a hostile archive might hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tresk::test {

struct ZipMember {
    std::string name;
    std::string data;
    uint32_t unixMode = 0;  // file type and permission bits; 0: made on Windows, no mode
};

void MakeZip(const std::string& path, const std::vector<ZipMember>& members);
// Sets the uncompressed size that every local and central header states.
void SetStatedSizes(const std::string& path, uint32_t size);

}  // namespace tresk::test
