// One published release as its record in the store holds it: the release's own data and
// what it changed, deleted and runs on the database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/definitions/u_UpdateDef.h"

namespace tresk::store {

enum class TEntryKind { Change, Delete, Script };

// The installed folders a release touches; a script has its own.
enum class TArea { Program, Data, Database };

struct TReleaseEntry {
    TEntryKind kind = TEntryKind::Change;
    TArea area = TArea::Program;
    // "/"-separated path inside the area; a script's stored name, unique across releases.
    std::string path;
    int32_t size = 0;
    int32_t crc = 0;
    std::string sha256;  // of the stored bytes; empty in a record made before signing
    TFileFlags flags;
};

struct TRelease {
    int32_t index = 0;
    std::string activate;   // YYYYMMDD or YYYYMMDDHHNNSS
    std::string published;  // YYYYMMDDHHNNSS, local time of the publisher
    std::string description;
    std::vector<TReleaseEntry> entries;
    // The publisher's signed statement of the release (release.sig); empty: unsigned.
    std::string signedStatement;
    // The text by which an earlier key of the store names this release's key as its
    // successor (successor.sig), kept with the first release that key signed; empty: none.
    std::string succession;
};

const char* AreaName(TArea area);  // "program", "data", "database"
bool AreaFromName(const std::string& name, TArea& area);

// The flag members' names separated by commas (no brackets), and back; an unknown name
// makes FlagsFromText false.
std::string FlagsToText(TFileFlags flags);
bool FlagsFromText(const std::string& text, TFileFlags& flags);

// The record's text; tab-separated lines, one per field and per entry.
std::string WriteReleaseRecord(const TRelease& release);
// Raises EStoreError (naming origin) when the text is no release record.
TRelease ReadReleaseRecord(const std::string& text, const std::string& origin);

// The final part of a path: the name the updater downloads and places the file under.
std::string EntryFileName(const TReleaseEntry& entry);
// The folder part without trailing "/"; empty at the top of the area.
std::string EntryFolder(const TReleaseEntry& entry);

}  // namespace tresk::store
