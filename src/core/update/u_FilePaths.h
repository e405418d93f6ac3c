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

}  // namespace tresk
