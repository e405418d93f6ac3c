// The user this process runs as: login name and whether it may administer the machine.
#pragma once

#include <string>

namespace tresk::platform {

// Login name of the effective user (not upper-cased here); empty when unknown.
std::string LoginName();
// The name the system reports, whatever override is set.
std::string SystemLoginName();
// Tests that play several users set a name; empty: back to the real one. Returns the
// override it replaces.
std::string SetLoginNameOverride(std::string name);

// Effective user id 0, or a member of the group sudo, wheel or admin. On Windows: the
// token holds the Administrators group enabled (an elevated token under UAC).
bool IsAdministrator();

}  // namespace tresk::platform
