// The manifest of a release source: flags for installed paths and the paths to delete.
//
//   # a comment; blank lines are ignored
//   unzip program/docs/handboek.zip
//   pre-exec,temporary program/setup/prepare.exe
//   register,unregister program/bin/viewer.ocx
//   delete data/oud verslag.txt
//
// The first word holds flags separated by commas (unzip, pre-exec, post-exec, register,
// unregister, temporary) or the word delete; the rest of the line is a path below
// program/ or data/, spaces included. Several lines for one path add up their flags. A
// UTF-8 byte-order mark at the start is read past.
#pragma once

#include <map>
#include <set>
#include <string>

#include "core/definitions/u_UpdateDef.h"

namespace tresk::store {

struct TManifest {
    std::map<std::string, TFileFlags> flags;  // by "program/..." or "data/..." path
    std::set<std::string> deletes;
};

// Raises EStoreError, naming origin and line, for an unknown word, a path outside the
// installation, a path both deleted and flagged, or the deletion (or temporary flag) of
// what keeps an installation updating: the updater (program/tresk) and any updates.ini.
TManifest ParseManifest(const std::string& text, const std::string& origin);

// True for program/release.pub and program/revoked.txt (any letter case): the files a
// workstation pins its keys with, which it refuses to let any update write or delete.
bool IsWorkstationPin(const std::string& path);

// Empty when relative is a path the updater can place: "/"-separated names that are
// neither "." nor "..", in Windows-1252, without the characters the definitions, the URLs,
// the variable expansion or a quoted command line would misread. Otherwise why not.
std::string InstalledPathProblem(const std::string& relative);

}  // namespace tresk::store
