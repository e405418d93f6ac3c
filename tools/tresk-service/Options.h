// The command line of tresk-service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tresk::service {

struct TServiceOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 44235;
    std::string store;
    // The database the instances share (postgresql://...); empty: the store's SQLite file.
    std::string database;
    std::string publicUrl;           // empty: from the listen address
    std::string tlsCertificateFile;  // both empty: plain HTTP
    std::string tlsKeyFile;
    // The admin address (/status, /metrics); empty: none. Its token is read from a file, so
    // that it shows in no process list.
    std::string adminAddress;
    uint16_t adminPort = 0;
    std::string adminTokenFile;
    unsigned threads = 8;
    unsigned connections = 8192;
    unsigned connectionsPerAddress = 512;
    unsigned requestTimeoutMs = 10000;
    size_t reportsPerLicence = 20;
    size_t reportsTotal = 1000;
    bool refuseReportsWhenFull = false;
    unsigned keepContactsDays = 90;
    uint64_t diskReserveMb = 512;
    bool help = false;
    bool version = false;
};

// Raises Exception with the reason for a command line it cannot take.
TServiceOptions ParseServiceOptions(const std::vector<std::string>& args);

// "ADDR:PORT" or "[ADDR6]:PORT".
void ParseListen(const std::string& text, std::string& address, uint16_t& port);

extern const char* const kServiceUsage;

}  // namespace tresk::service
