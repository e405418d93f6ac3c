# The tests of the Windows build, run under Wine: the Windows implementations of the
# platform layer (tests/*/windows folders) and the folders whose tests need nothing that
# only Linux has. Every test program runs in one Wine prefix made in the build tree.
set(TRESK_WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
# The zone of the suite's users, with its summer time, whatever the build machine's zone:
# Wine takes the zone from TZ.
set(TRESK_WINE_ENVIRONMENT "WINEPREFIX=${TRESK_WINE_PREFIX}" "WINEDEBUG=-all" "TRESK_DEBUG=0"
  "TZ=Europe/Amsterdam")
add_custom_command(OUTPUT ${TRESK_WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_COMMAND} -E env ${TRESK_WINE_ENVIRONMENT} /usr/lib/wine/wine64 wineboot --init
  COMMAND /usr/lib/wine/wineserver -w
  COMMENT "Making the Wine prefix for the tests")
add_custom_target(tresk_wine_prefix ALL DEPENDS ${TRESK_WINE_PREFIX}/system.reg)

# The window tests run in a prefix of their own with Wine's null display driver: they make
# and draw windows without an X server, looking at them through their messages and into
# bitmaps. The shared prefix keeps no display, so tresk.exe there finds no window to open
# and runs on the console, as the program does on Linux without a display.
set(TRESK_WINE_UI_PREFIX ${PROJECT_BINARY_DIR}/wineprefix-ui)
set(TRESK_WINE_UI_ENVIRONMENT "WINEPREFIX=${TRESK_WINE_UI_PREFIX}" "WINEDEBUG=-all" "TRESK_DEBUG=0")
add_custom_command(OUTPUT ${TRESK_WINE_UI_PREFIX}/null-display.stamp
  COMMAND ${CMAKE_COMMAND} -E env ${TRESK_WINE_UI_ENVIRONMENT} /usr/lib/wine/wine64 wineboot --init
  COMMAND ${CMAKE_COMMAND} -E env ${TRESK_WINE_UI_ENVIRONMENT} /usr/lib/wine/wine64 reg add
    "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f
  COMMAND ${CMAKE_COMMAND} -E env ${TRESK_WINE_UI_ENVIRONMENT} /usr/lib/wine/wineserver -w
  COMMAND ${CMAKE_COMMAND} -E touch ${TRESK_WINE_UI_PREFIX}/null-display.stamp
  COMMENT "Making the Wine prefix with a null display for the window tests" VERBATIM)
add_custom_target(tresk_wine_ui_prefix DEPENDS ${TRESK_WINE_UI_PREFIX}/null-display.stamp)

# A source that reaches for POSIX itself or for a Linux-only helper of tests/support (a
# forked child, a loopback peer, private mounts) stays with the Linux build.
set(TRESK_LINUX_ONLY_TEST_SOURCE
  "#include <(unistd|fcntl|sys/|dlfcn|signal|pwd|grp|dirent|poll|spawn|netinet|arpa)|support/(ForkedChild|ListeningChild|Loopback|CaptureServer|RoutedServer|TinyProxy|TlsServer|PrivateMounts|PostgresServer|Unprivileged|OdbcSandbox|TestLocales)[.]h")
function(tresk_windows_sources out)
  set(kept "")
  foreach(source ${ARGN})
    file(READ ${source} text)
    if(NOT text MATCHES "${TRESK_LINUX_ONLY_TEST_SOURCE}")
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
tresk_windows_sources(support_sources ${support_sources})
# The unixODBC sandbox and the generated locales are Linux's own.
list(FILTER support_sources EXCLUDE REGEX "/(OdbcSandbox|TestLocales)[.]cpp$")
add_library(tresk_test_support STATIC ${support_sources})
target_include_directories(tresk_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tresk_test_support PUBLIC tresk_core GTest::gtest GTest::gmock)
target_compile_definitions(tresk_test_support PUBLIC
  TRESK_BINARY_DIR="${PROJECT_BINARY_DIR}"
  TRESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

set(TRESK_WINDOWS_TEST_DIRS platform/windows core/definitions core/trust ui/win32)
foreach(rel ${TRESK_WINDOWS_TEST_DIRS})
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${rel}/*.cpp)
  tresk_windows_sources(sources ${sources})
  if(NOT sources)
    continue()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tresk_test_support GTest::gtest_main)
  if(rel STREQUAL "ui/win32")
    target_link_libraries(${name} PRIVATE tresk_win32)
  endif()
  set(environment ${TRESK_WINE_ENVIRONMENT})
  add_dependencies(${name} tresk_wine_prefix)
  if(rel STREQUAL "ui/win32")
    set(environment ${TRESK_WINE_UI_ENVIRONMENT})
    add_dependencies(${name} tresk_wine_ui_prefix)
  endif()
  # The variables go with Wine's command, for the listing of the tests as for each run: a
  # list of them in the discovered tests' ENVIRONMENT would keep the first one alone.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "env;${environment};${CMAKE_CROSSCOMPILING_EMULATOR}")
  gtest_discover_tests(${name} TEST_PREFIX "${rel}/" DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300)
endforeach()

# The whole system with tresk.exe under Wine against the Linux build's tresk-service and
# treskctl (scripts/test builds that first).
set(TRESK_HOST_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/dev CACHE PATH
  "The Linux build whose tresk-service and treskctl the Windows whole-system test uses")
add_test(NAME system/WholeSystemUnderWine
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/whole_system_test.sh $<TARGET_FILE:tresk>
    ${TRESK_HOST_BUILD_DIR}/tools/treskctl ${TRESK_HOST_BUILD_DIR}/src/tresk-service)
set_tests_properties(system/WholeSystemUnderWine PROPERTIES
  ENVIRONMENT "${TRESK_WINE_ENVIRONMENT}" TIMEOUT 300)

# treskctl.exe as support staff run it, and the Linux build's treskctl reading its store.
add_test(NAME system/TreskctlUnderWine
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/treskctl_under_wine_test.sh
    $<TARGET_FILE:treskctl> ${TRESK_HOST_BUILD_DIR}/tools/treskctl)
set_tests_properties(system/TreskctlUnderWine PROPERTIES
  ENVIRONMENT "${TRESK_WINE_ENVIRONMENT}" TIMEOUT 300)

add_test(NAME packaging/WindowsInstaller
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_windows_installer.sh
    ${TRESK_INSTALLER} $<TARGET_FILE:tresk> $<TARGET_FILE:treskctl>)
set_tests_properties(packaging/WindowsInstaller PROPERTIES
  ENVIRONMENT "${TRESK_WINE_ENVIRONMENT}" TIMEOUT 300)

# What the system units' tests start and load beside the test program.
if(TARGET test_platform_windows)
  add_executable(tresk_sys_child platform/windows/helpers/sys_child.cpp)
  target_link_libraries(tresk_sys_child PRIVATE tresk_platform)
  add_library(tresk_sys_module MODULE platform/windows/helpers/sys_module.cpp)
  set_target_properties(tresk_sys_module PROPERTIES PREFIX "")
  find_program(TRESK_WIDL ${TRESK_MINGW_TRIPLE}-widl REQUIRED)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/sys_types.tlb
    COMMAND ${TRESK_WIDL} -m64 -t -o ${CMAKE_CURRENT_BINARY_DIR}/sys_types.tlb
      ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/helpers/sys_types.idl
    DEPENDS platform/windows/helpers/sys_types.idl)
  add_custom_target(tresk_sys_types DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/sys_types.tlb)
  add_dependencies(test_platform_windows tresk_sys_child tresk_sys_module tresk_sys_types)
endif()
