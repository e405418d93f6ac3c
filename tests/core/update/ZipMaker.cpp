/*
 * Writes zip archives by generating a Python script that calls zipfile for each member, running it
 * with python3 and then deleting it. SetStatedSizes rewrites the archive in place afterwards, to
 * state a size that differs from the data.
 */
#include "ZipMaker.h"

#include <cstdlib>
#include <stdexcept>

#include "support/TempDir.h"

namespace tresk::test {

namespace {

// Escapes every byte as \xNN (0x41 becomes \x41), so quotes, newlines and bytes that are not UTF-8
// reach the Python literal unchanged.
std::string PythonBytes(const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out = "b'";
    for (unsigned char c : bytes) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "'";
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
    // Stores the value little-endian, as zip headers do.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void MakeZip(const std::string& path, const std::vector<ZipMember>& members) {
    // A nonzero mode is set as Unix-made, with the mode in the upper 16 bits of external_attr; 0
    // marks the entry as made on DOS/Windows.
    std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "def add(name, data, mode):\n"
        "    i = zipfile.ZipInfo(name.decode('utf-8'))\n"
        "    i.compress_type = zipfile.ZIP_DEFLATED\n"
        "    i.create_system = 3 if mode else 0\n"
        "    i.external_attr = mode << 16\n"
        "    z.writestr(i, data)\n";
    for (const auto& m : members) {
        script += "add(" + PythonBytes(m.name) + ", " + PythonBytes(m.data) + ", " +
                  std::to_string(m.unixMode) + ")\n";
    }
    script += "z.close()\n";
    const std::string scriptPath = path + ".py";
    WriteFileBytes(scriptPath, script);
    // On failure the script file is left in place and runtime_error is thrown.
    if (std::system(("python3 '" + scriptPath + "' '" + path + "'").c_str()) != 0) {
        throw std::runtime_error("python3 could not write " + path);
    }
    std::remove(scriptPath.c_str());
}

void SetStatedSizes(const std::string& path, uint32_t size) {
    std::string bytes = ReadFileBytes(path);
    // Each local header (PK\x03\x04) has its uncompressed size at offset 22, and each central
    // header (PK\x01\x02) at offset 24.
    for (size_t at = bytes.find("PK"); at != std::string::npos; at = bytes.find("PK", at + 2)) {
        if (bytes.compare(at, 4, std::string("PK\x03\x04", 4)) == 0) Put32(bytes, at + 22, size);
        if (bytes.compare(at, 4, std::string("PK\x01\x02", 4)) == 0) Put32(bytes, at + 24, size);
    }
    WriteFileBytes(path, bytes);
}

}  // namespace tresk::test
