#include "Reports.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "StoreError.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace tresk::store {

namespace {

std::string Stamp(const char* format, std::time_t at) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[40];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

std::string LicenceFolderName(const std::string& licence) {
    std::string name;
    for (char c : licence) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        name += plain ? c : '_';
    }
    if (name.empty() || name[0] == '.') name = "_" + name;
    return name;
}

std::string WriteReport(const std::string& reportsDir, const TReport& report) {
    static std::atomic<unsigned> sequence{0};
    const std::string folder = reportsDir + "/" + LicenceFolderName(report.licence);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw EStoreError("Cannot create \"" + folder + "\": " + error.message());

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    // Unique within the service (the sequence) and across restarts (the time).
    const std::string file = folder + "/" + Stamp("%Y%m%d-%H%M%S", seconds) + "-" +
                             std::to_string(micros) + "-" + std::to_string(++sequence) + ".txt";
    const std::string text = "Licentie: " + report.licence + "\n" +
                             "Ontvangen: " + Stamp("%Y-%m-%dT%H:%M:%SZ", seconds) + "\n" +
                             "Adres: " + report.remote + "\n" + "\n--- Omschrijving ---\n" +
                             report.omschrijving + "\n--- Logboek ---\n" + report.logFile +
                             "\n--- Systeem ---\n" + report.extra + "\n";
    if (!platform::ReplaceFileAtomically(file, text)) {
        throw EStoreError("Cannot write \"" + file + "\": " + std::strerror(errno));
    }
    return file;
}

size_t CountReports(const std::string& reportsDir, const std::string& licence) {
    size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(reportsDir + "/" + LicenceFolderName(licence), error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".txt") ++count;
    }
    return count;
}

}  // namespace tresk::store
