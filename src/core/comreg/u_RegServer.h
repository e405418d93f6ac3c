// TRegServer: registers and unregisters the COM servers an update places: shared libraries
// with the self-registration entry points, programs that take the registration switches,
// and type libraries, whose registration the registry store keeps.
#pragma once

#include <cstdint>
#include <string>

namespace tresk {

// The result code of the self-registration entry points; 0 is success.
using HRESULT = int32_t;

class TRegServer {
public:
    // True when the work was done; every failure is raised (Exception, EOSError when a
    // program cannot be started, EOleSysError for type libraries).
    bool Register(const std::string& fileName);
    bool Unregister(const std::string& fileName);

private:
    bool Perform(const std::string& fileName);
    bool PerformLibrary(const std::string& fileName);
    bool PerformProgram(const std::string& fileName);
    bool PerformTypeLibrary(const std::string& fileName);

    uint8_t FAction = 0;  // 0 register, 1 unregister
};

}  // namespace tresk
