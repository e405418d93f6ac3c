// The support switches of the settings file beside the program (tresk.ini, section
// "Download"); read anew at every use (or once per run, together), never written by the
// updater.
#pragma once

#include <string>

namespace tresk {

std::string SettingsFileName();  // the program file with ".ini" as its extension

bool IsProxyTestMode();
int GetDownloadMethod();  // 0 to 4
bool IsDiagEnabled();
bool IsThreadedDownload();
bool IsFileCheckEnabled();
// "CAFile": a site's own certificate authority (PEM) for an https service and file store;
// a relative name lies beside the program. Empty: the system's authorities.
std::string GetCAFile();
// "MaxRate": a ceiling on the download rate in KiB/s, for sites on a thin line. 0 (also
// when missing or not a positive number): none.
int GetMaxRateKiB();
// "Transfers": how many downloads of small files may run at once (the later ones ahead of
// their turn), 1 to 4. Missing or out of range: 2.
int GetTransfers();
// "MinRate": the floor of a download's rate in KiB/s. A download that receives less over
// the last "MinRateWindow" seconds is given up, and none may run longer than its size takes
// at this rate (with a grace), so that a server that trickles cannot hold a file for hours.
// Missing, not a number or below 1: 4.
int GetMinRateKiB();
// "MinRateWindow": the seconds over which MinRate is held, 5 to 600. Otherwise: 60.
int GetMinRateWindowSeconds();
// "MaxIndexJump": how far above the release before it a signed release may lie, 1 or more.
// Otherwise: fallback (the one the release check knows).
int GetMaxIndexJump(int fallback);

// The switches the download phase asks for, read together at the start of a run, so that
// the run keeps to the settings it started with and reads no file per download.
struct TDownloadSettings {
    int method = 3;
    bool diag = false;
    bool threaded = false;
    bool fileCheck = true;
    std::string caFile;
    int maxRateKiB = 0;
    int transfers = 2;
    int minRateKiB = 4;
    int minRateWindowSeconds = 60;
};
TDownloadSettings ReadDownloadSettings();

}  // namespace tresk
