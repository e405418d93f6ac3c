// The paths the file actions work on, built from an expanded file entry. A "%20" in the
// name stands for a space everywhere, since the placed file carries the space.
#pragma once

#include <string>

#include "core/definitions/u_UpdateDef.h"

namespace tresk {

// Every "%20" replaced by " ".
std::string WithSpaces(const std::string& name);
// DestinationDir + Filename, with spaces and "/" as delimiter.
std::string DestinationPath(const TFileItem& entry);
// Where the entry is fetched from: SourceURL, a "/" when it has none at its end, and the
// file name with every space as "%20".
std::string FileURL(const TFileItem& entry);
// The destination path with "_bkp" after its extension (tool.dll: tool.dll_bkp).
std::string BackupPath(const TFileItem& entry);

// Whether two folders are one: the same text once "." and ".." steps are taken and letter
// case set aside, or the same folder on the disk (through a link, say).
bool IsSameFolder(const std::string& a, const std::string& b);
// Whether the entry's placement (or deletion, or backup) would touch one of the pin files
// of the program folder, however its folder and name are spelled: what decides what this
// workstation trusts is never an update's to change.
bool TouchesPinFile(const TFileItem& entry);

}  // namespace tresk
