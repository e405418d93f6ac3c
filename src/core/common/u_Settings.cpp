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
// Above the 1 KiB/s a trickling server was found to keep up (1,200 bytes a second), and
// far below any line a workstation updates over; a site with a ceiling of its own gets a
// floor below that ceiling (TFetchOptions).
constexpr int kDefaultMinRateKiB = 4;
// Long enough for a server's pause or a burst of other traffic, short enough that a
// trickle is cut within a minute.
constexpr int kDefaultMinRateWindowSeconds = 60;
constexpr int kMinRateWindowSecondsLow = 5;
constexpr int kMinRateWindowSecondsHigh = 600;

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

int GetMinRateKiB() {
    // No value turns the floor off: without it a trickle would hold a download without end.
    struct Rate {
        int operator()(int value) const { return value >= 1 ? value : kDefaultMinRateKiB; }
    };
    return ReadSwitch("MinRate", kDefaultMinRateKiB, 0, Rate{});
}

int GetMinRateWindowSeconds() {
    struct Window {
        int operator()(int value) const {
            return value >= kMinRateWindowSecondsLow && value <= kMinRateWindowSecondsHigh
                       ? value
                       : kDefaultMinRateWindowSeconds;
        }
    };
    return ReadSwitch("MinRateWindow", kDefaultMinRateWindowSeconds, 0, Window{});
}

int GetMaxIndexJump(int fallback) {
    struct Jump {
        int fallback;
        int operator()(int value) const { return value >= 1 ? value : fallback; }
    };
    return ReadSwitch("MaxIndexJump", fallback, 0, Jump{fallback});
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
    settings.minRateKiB = GetMinRateKiB();
    settings.minRateWindowSeconds = GetMinRateWindowSeconds();
    return settings;
}

}  // namespace tresk
