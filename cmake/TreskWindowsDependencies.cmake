# The Windows build's libraries: static builds of Debian's sources in the deps prefix, and
# the Windows interfaces themselves (advapi32, odbc32, WinHTTP's neighbours) from MinGW-w64.
find_package(PkgConfig REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} ${TRESK_WINDOWS_DEPS_PREFIX}/lib/pkgconfig)
find_package(fmt REQUIRED CONFIG)
find_package(pugixml REQUIRED CONFIG)
find_package(CURL REQUIRED CONFIG)
find_package(libzip REQUIRED CONFIG)
find_package(Threads REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
set(TRESK_HAVE_QT OFF)

# The wide (UTF-16) Windows functions throughout; Windows 7 is the oldest system served.
# off_t as wide as the files.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
  _FILE_OFFSET_BITS=64)
