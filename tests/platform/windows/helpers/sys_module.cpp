// A library the platform tests load: one plain export, and self-registration entry points
// that leave their mark in the registry.
#include <windows.h>

namespace {
constexpr const wchar_t* kKey = L"Software\\TreskTest\\Module";
}

extern "C" __declspec(dllexport) int TreskAnswer() {
    return 42;
}

extern "C" __declspec(dllexport) HRESULT DllRegisterServer() {
    const DWORD one = 1;
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Registered", REG_DWORD, &one, sizeof one) ==
                   ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT DllUnregisterServer() {
    return ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS ? S_OK : E_FAIL;
}
