// A self-registering library for the registration tests. Which entry points it has and
// what they return depends on the variant it is built as; each call is written to the
// file named by TRESK_COMREG_LOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Record(const char* what) {
    if (const char* path = std::getenv("TRESK_COMREG_LOG")) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fputs(what, file);
            std::fputs("\n", file);
            std::fclose(file);
        }
    }
}

}  // namespace

#if defined(SERVER_OK) || defined(SERVER_FAILS) || defined(SERVER_REGISTER_ONLY)
extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
    Record("register");
#ifdef SERVER_FAILS
    return 1;  // S_FALSE
#else
    return 0;
#endif
}
#endif

#if defined(SERVER_OK) || defined(SERVER_FAILS)
extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {
    Record("unregister");
#ifdef SERVER_FAILS
    return static_cast<int32_t>(0x80004005);  // E_FAIL
#else
    return 0;
#endif
}
#endif

#ifdef SERVER_NONE
extern "C" __attribute__((visibility("default"))) int32_t SomethingElse() {
    Record("something else");
    return 0;
}
#endif
