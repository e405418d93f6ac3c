// The shell folders of the Windows design, as the platform finds them.
#include "core/common/u_Utility.h"
#include "platform/SpecialFolder.h"

namespace tresk {

namespace {

// The two enumerations list the same folders in the same order.
static_assert(static_cast<int>(TSpecialFolder::sfDesktop) ==
              static_cast<int>(platform::SpecialFolder::Desktop));
static_assert(static_cast<int>(TSpecialFolder::sfTemp) ==
              static_cast<int>(platform::SpecialFolder::Temp));
static_assert(static_cast<int>(TSpecialFolder::sfWallPaperDir) ==
              static_cast<int>(platform::SpecialFolder::WallPaperDir));
static_assert(static_cast<int>(TSpecialFolder::sfCommonDocuments) ==
              static_cast<int>(platform::SpecialFolder::CommonDocuments));

}  // namespace

std::string TUtility::SpecialFolder(TSpecialFolder kind) {
    return platform::SpecialFolderPath(static_cast<platform::SpecialFolder>(kind));
}

}  // namespace tresk
