#include "core/common/u_Settings.h"

#include "core/common/u_Utility.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace tresk {

namespace {

constexpr const char* kSection = "Download";
// Two hide the server's time per file behind the updater's; more gain little over one
// server's connections and cost memory for the answers kept.
constexpr int kDefaultTransfers = 2;
constexpr int kMaxTransfers = 4;

// The file's absence and the key's absence each have their own answer; a present key is
// read with the reader's default, then mapped.
template <typename Map>
auto ReadSwitch(const char* key, decltype(Map{}(0)) whenMissing, int readerDefault, Map map) {
    const std::string file = SettingsFileName();
    if (!FileExists(file)) return whenMissing;
    platform::ProfileFile ini(file);
    if (!ini.ValueExists(kSection, key)) return whenMissing;
    return map(ini.ReadInteger(kSection, key, readerDefault));
}

struct OnlyOne {
    bool operator()(int value) const { return value == 1; }
};

}  // namespace

std::string SettingsFileName() {
    return ChangeFileExt(TUtility::ExeFileName(), ".ini");
}

bool IsProxyTestMode() {
    return ReadSwitch("ProxyTest", false, 0, OnlyOne{});
}

int GetDownloadMethod() {
    struct Method {
        int operator()(int value) const { return value >= 0 && value <= 4 ? value : 3; }
    };
    return ReadSwitch("Method", 3, 0, Method{});
}

bool IsDiagEnabled() {
    return ReadSwitch("Diag", false, 0, OnlyOne{});
}

bool IsThreadedDownload() {
    return ReadSwitch("Threaded", false, 1, OnlyOne{});
}

bool IsFileCheckEnabled() {
    return ReadSwitch("FileCheck", true, 0, OnlyOne{});
}

int GetMaxRateKiB() {
    struct Rate {
        int operator()(int value) const { return value > 0 ? value : 0; }
    };
    return ReadSwitch("MaxRate", 0, 0, Rate{});
}

int GetTransfers() {
    struct Transfers {
        int operator()(int value) const {
            return value >= 1 && value <= kMaxTransfers ? value : kDefaultTransfers;
        }
    };
    return ReadSwitch("Transfers", kDefaultTransfers, 0, Transfers{});
}

std::string GetCAFile() {
    const std::string file = SettingsFileName();
    if (!FileExists(file)) return {};
    const std::string value = platform::ProfileFile(file).ReadString(kSection, "CAFile", "");
    if (value.empty() || platform::IsAbsolutePath(platform::NativePath(value))) return value;
    return TUtility::ExeDir() + value;
}

TDownloadSettings ReadDownloadSettings() {
    TDownloadSettings settings;
    settings.method = GetDownloadMethod();
    settings.diag = IsDiagEnabled();
    settings.threaded = IsThreadedDownload();
    settings.fileCheck = IsFileCheckEnabled();
    settings.caFile = GetCAFile();
    settings.maxRateKiB = GetMaxRateKiB();
    settings.transfers = GetTransfers();
    return settings;
}

}  // namespace tresk
