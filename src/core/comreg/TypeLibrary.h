// Type libraries here: the attributes read from a type library file in the format the
// type library compilers write ("MSFT"), and their registration in the registry store.
#pragma once

#include <cstdint>
#include <string>

#include "core/comreg/u_RegServer.h"
#include "platform/Exception.h"

namespace tresk {

constexpr HRESULT kTypeErrorCantLoadLibrary = static_cast<HRESULT>(0x80029C4A);
constexpr HRESULT kTypeErrorRegistryAccess = static_cast<HRESULT>(0x8002801C);

// A failed type-library operation, with its COM result code.
class EOleSysError : public Exception {
public:
    EOleSysError(HRESULT code, const std::string& message)
        : Exception(message, "EOleSysError"), code_(code) {}
    HRESULT ErrorCode() const { return code_; }

private:
    HRESULT code_;
};

struct TTypeLibAttr {
    std::string guid;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    uint32_t lcid = 0;
    uint32_t sysKind = 0;  // 0 win16, 1 win32, 2 mac, 3 win64
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    uint32_t libFlags = 0;
    std::string helpFile;  // empty when the library names none
};

// EOleSysError (kTypeErrorCantLoadLibrary) when the file is not a readable type library.
TTypeLibAttr LoadTypeLibAttributes(const std::string& path);

// Below HKEY_LOCAL_MACHINE: SOFTWARE\Classes\TypeLib\{guid}\major.minor (hexadecimal).
std::string TypeLibVersionKey(const TTypeLibAttr& attributes);
// Records the library's file and help folder; EOleSysError when the store cannot be written.
void RegisterTypeLib(const TTypeLibAttr& attributes, const std::string& path,
                     const std::string& helpDir);
// Removes that version's registration; EOleSysError when there is none.
void UnRegisterTypeLib(const TTypeLibAttr& attributes);

}  // namespace tresk
