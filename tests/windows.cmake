# The tests of the Windows build, run under Wine: the Windows implementations of the
# platform layer (tests/*/windows folders) and the folders whose tests need nothing that
# only Linux has. Every test program runs in one Wine prefix made in the build tree.
set(TRESK_WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(TRESK_WINE_ENVIRONMENT "WINEPREFIX=${TRESK_WINE_PREFIX}" "WINEDEBUG=-all" "TRESK_DEBUG=0")
add_custom_command(OUTPUT ${TRESK_WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_COMMAND} -E env ${TRESK_WINE_ENVIRONMENT} /usr/lib/wine/wine64 wineboot --init
  COMMAND /usr/lib/wine/wineserver -w
  COMMENT "Making the Wine prefix for the tests")
add_custom_target(tresk_wine_prefix ALL DEPENDS ${TRESK_WINE_PREFIX}/system.reg)

set(TRESK_WINDOWS_TEST_DIRS platform/windows)
foreach(rel ${TRESK_WINDOWS_TEST_DIRS})
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${rel}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE tresk_core GTest::gtest_main GTest::gmock)
  add_dependencies(${name} tresk_wine_prefix)
  gtest_discover_tests(${name} TEST_PREFIX "${rel}/" DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${TRESK_WINE_ENVIRONMENT}" TIMEOUT 300)
endforeach()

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
