# Every third-party library comes from Debian's packages (scripts/bootstrap); the Windows
# build takes them from the prefix that scripts/windows-deps built from Debian's sources.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/TreskWindowsDependencies.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(Threads REQUIRED)
# SHA-256 of the downloads: OpenSSL's uses the processor's SHA instructions, several times
# faster than libsodium's, which stays for the signatures.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
pkg_check_modules(ODBCINST REQUIRED IMPORTED_TARGET odbcinst)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(TRESK_HAVE_QT OFF)
if(TRESK_WITH_QT)
  find_package(Qt6 QUIET COMPONENTS Widgets)
  if(Qt6Widgets_FOUND)
    set(TRESK_HAVE_QT ON)
  else()
    message(STATUS "Qt 6 Widgets not found: building the console front-end only")
  endif()
endif()
